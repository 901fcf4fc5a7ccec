/*
 * Keeps one copy of the CAD's service table and runs variable reads, logging and coordinate
 * conversion through it. The typed reads share readVar, and both conversions first build the UCS
 * frame in ucsFrame from three point reads. Nothing read is cached, so a UCS changed between two
 * calls counts from the next one. Until setCadServices has run the pointers are null and the reads
 * report failure.
 */
#include "dxf/cad_services.h"

#include "platform/fs/path.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
DxfCadServices host;
}

void setCadServices(const DxfCadServices& services) {
    // Replaces the whole table: a pointer left null in `services` also clears one set earlier.
    host = services;
}

const DxfCadServices& cadServiceTable() {
    return host;
}

std::string exchangeWorkPath(const char* fileName) {
    // Without a folder service the result is just "\" and the name.
    std::string folder = host.workFolder ? host.workFolder() : std::string();
    return folder + "\\" + fileName;
}

std::string exchangeForwardSlashes(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

std::string exchangeLocalPath(const char* fileName) {
    return plat::fs::resolve(exchangeWorkPath(fileName)).string();
}

namespace {
// acltGetVar reads the variable as the type the node asks for.
bool readVar(const char* name, int type, resbuf_16& value) {
    // Must come before the code is set, as it wipes the whole record.
    std::memset(&value, 0, sizeof value);
    value.code = static_cast<int16_t>(type);
    return host.getVar && host.getVar(name, &value) == resultOk;
}
} // namespace

bool exchangeGetReal(const char* name, double& out) {
    resbuf_16 v;
    if (!readVar(name, typeReal, v))
        return false;
    out = v.value.real;
    return true;
}

bool exchangeGetInt(const char* name, int& out) {
    resbuf_16 v;
    if (!readVar(name, typeLong, v))
        return false;
    out = v.value.i32;
    return true;
}

bool exchangeGetPoint(const char* name, double* point) {
    resbuf_16 v;
    if (!readVar(name, typePoint3d, v))
        return false;
    // Copied only after a good read, so a failed one leaves the caller's point as it was.
    for (int i = 0; i < 3; ++i)
        point[i] = v.value.point[i];
    return true;
}

void exchangeLog(unsigned severity, unsigned category, unsigned code, const char* text) {
    if (host.log)
        host.log(severity, category, code, text, nullptr, nullptr);
}

namespace {
// The UCS axes (normalised, z as x cross y) and origin; the failing read's result.
int ucsFrame(double x[3], double y[3], double z[3], double origin[3]) {
    if (!exchangeGetPoint("UCSXDIR", x) || !exchangeGetPoint("UCSYDIR", y) ||
        !exchangeGetPoint("UCSORG", origin))
        return resultError;
    auto normalise = [](double* v) {
        double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        // A zero-length axis stays zero instead of being divided by zero.
        if (l > 0)
            for (int i = 0; i < 3; ++i)
                v[i] /= l;
    };
    normalise(x);
    normalise(y);
    z[0] = x[1] * y[2] - x[2] * y[1];
    z[1] = x[2] * y[0] - x[0] * y[2];
    z[2] = x[0] * y[1] - x[1] * y[0];
    normalise(z);
    return resultOk;
}
} // namespace

int UcsToWcs(double* p, int vector) {
    double x[3], y[3], z[3], o[3];
    if (!p)
        return resultError;
    int rc = ucsFrame(x, y, z, o);
    if (rc != resultOk)
        return rc;
    // Each result needs all three old components, so p is overwritten only at the end. With origin
    // (10,0,0), x axis (0,1,0) and y axis (-1,0,0), the point (2,3,0) becomes (7,2,0).
    double r[3];
    for (int i = 0; i < 3; ++i)
        r[i] = p[0] * x[i] + p[1] * y[i] + p[2] * z[i] + (vector ? 0.0 : o[i]);
    std::copy(r, r + 3, p);
    return resultOk;
}

namespace {
// A world point (vector: direction) in the UCS of the frame ucsFrame gave.
void wcsToFrame(const double x[3], const double y[3], const double z[3], const double o[3], double* p,
                int vector) {
    // Dot products undo UcsToWcs as long as the axes are perpendicular unit vectors: (7,2,0) less
    // the origin (10,0,0) is (-3,2,0), which gives back (2,3,0).
    double d[3];
    for (int i = 0; i < 3; ++i)
        d[i] = p[i] - (vector ? 0.0 : o[i]);
    p[0] = d[0] * x[0] + d[1] * x[1] + d[2] * x[2];
    p[1] = d[0] * y[0] + d[1] * y[1] + d[2] * y[2];
    p[2] = d[0] * z[0] + d[1] * z[1] + d[2] * z[2];
}
} // namespace

int WcsToUcs(double* p, int vector) {
    double x[3], y[3], z[3], o[3];
    if (!p)
        return resultError;
    int rc = ucsFrame(x, y, z, o);
    if (rc != resultOk)
        return rc;
    wcsToFrame(x, y, z, o, p, vector);
    return resultOk;
}

bool exchangeUcsIsWorld() {
    double x[3], y[3], z[3], o[3];
    if (ucsFrame(x, y, z, o) != resultOk)
        return false;
    double origin[3] = {0, 0, 0}, axis[3] = {1, 0, 0};
    wcsToFrame(x, y, z, o, origin, 0);
    wcsToFrame(x, y, z, o, axis, 1);
    // Compared exactly, with no tolerance for rounding.
    return origin[0] == 0 && origin[1] == 0 && origin[2] == 0 && axis[0] == 1 && axis[1] == 0 && axis[2] == 0;
}
