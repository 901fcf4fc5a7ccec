// Stand-in of the other CAD's support module "vx2dsupp_3.02_9.irx" that the
// description module loads beside its host for the IntelliCAD commands. In
// the real product its exports ask the user and find the description to edit;
// here each call appends a line to the file named by VX2DSUPP_RECORD and
// answers from the environment:
//   VX2DSUPP_ZovovICAD, VX2DSUPP_ZovovOdkazICAD, VX2DSUPP_SetParamTextICAD
//       the result as a decimal number (unset: the "go on" answer, 5100,
//       5100 and 1);
//   VX2DSUPP_EditSOdkazICAD
//       "result;layer;association id;leader shape;length by text;dimension 1;
//       dimension 2" (unset: 0, nothing to edit). The texts are cut to the
//       callers' 272-byte buffers.

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#define VX_STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr size_t textBufferSize = 272;

void record(const std::string& line) {
    const char* file = std::getenv("VX2DSUPP_RECORD");
    if (!file || !*file)
        return;
    if (FILE* f = std::fopen(file, "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

int intOf(const std::string& text, int fallback) {
    int v = fallback;
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v;
}

double realOf(const std::string& text) {
    double v = 0;
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v;
}

int answer(const char* exportName, int fallback) {
    std::string name = std::string("VX2DSUPP_") + exportName;
    const char* value = std::getenv(name.c_str());
    return value ? intOf(value, fallback) : fallback;
}

int sizeClassCall(const char* exportName, int sizeClass, int goOn) {
    record(std::string(exportName) + " " + std::to_string(sizeClass));
    return answer(exportName, goOn);
}

std::vector<std::string> fields(const std::string& text) {
    std::vector<std::string> out;
    size_t from = 0;
    for (;;) {
        size_t sep = text.find(';', from);
        out.push_back(text.substr(from, sep == std::string::npos ? std::string::npos : sep - from));
        if (sep == std::string::npos)
            return out;
        from = sep + 1;
    }
}

void copyText(char* buffer, const std::string& text) {
    size_t n = text.size() < textBufferSize - 1 ? text.size() : textBufferSize - 1;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
}

} // namespace

VX_STANDIN_EXPORT int ZovovICAD(int sizeClass) {
    return sizeClassCall("ZovovICAD", sizeClass, 5100);
}

VX_STANDIN_EXPORT int ZovovOdkazICAD(int sizeClass) {
    return sizeClassCall("ZovovOdkazICAD", sizeClass, 5100);
}

VX_STANDIN_EXPORT int SetParamTextICAD(int sizeClass) {
    return sizeClassCall("SetParamTextICAD", sizeClass, 1);
}

VX_STANDIN_EXPORT int EditSOdkazICAD(char* layer, char* associationId, int* leaderShape, int* lengthByText,
                                     double* dimension1, double* dimension2) {
    record("EditSOdkazICAD");
    const char* value = std::getenv("VX2DSUPP_EditSOdkazICAD");
    if (!value)
        return 0;
    std::vector<std::string> f = fields(value);
    f.resize(7);
    int result = intOf(f[0], 0);
    if (result == 0)
        return 0;
    copyText(layer, f[1]);
    copyText(associationId, f[2]);
    *leaderShape = intOf(f[3], 1);
    *lengthByText = intOf(f[4], 0);
    *dimension1 = realOf(f[5]);
    *dimension2 = realOf(f[6]);
    return result;
}
