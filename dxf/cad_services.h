#pragma once
// How dxf/ sees the CAD: one table of the services that live above it (the
// CAD's release and the configuration, the work and profile folders, system
// variables and environment values, host-link requests, the command channel,
// the event log, message boxes, help). dxf/ is built below the companion's
// process, which fills the table once at start-up (app/); that is why these
// are pointers: dxf/ cannot call up, and its tests fill the table with their
// own. A service that is missing makes the step that needs it fail or do
// nothing, never pretend a value (a variable that cannot be read counts as
// unread). Main thread only.

#include "common/resbuf.h"

#include <cstdint>
#include <string>
#include <vector>

struct DxfCadServices {
    // The configured CAD: its release year (0 unknown: the older template
    // and file names), product kind (0 the LT product), whether inserted
    // drawings carry no units; the companion's two packed versions.
    int (*release)() = nullptr;
    int (*productKind)() = nullptr;
    bool (*insertsUnitless)() = nullptr;
    uint32_t (*version2D)() = nullptr;
    uint32_t (*versionTZB)() = nullptr;
    // Folders: the work folder (Windows-style, no trailing separator), the
    // profile folder (GetProfilePath(0)), the common data folder.
    std::string (*workFolder)() = nullptr;
    std::string (*profilePath)() = nullptr;
    std::string (*commonDataFolder)() = nullptr;
    // A system variable as the record's type (acltGetVar); the result code.
    int (*getVar)(const char* name, resbuf_16* value) = nullptr;
    // A system variable as text into a buffer of 4076 bytes; the result code.
    int (*getVarText)(const char* name, char* buffer) = nullptr;
    // The CAD's environment values.
    std::string (*getEnv)(const char* name) = nullptr;
    void (*setEnv)(const char* name, const char* value) = nullptr;
    // Host-link request 7: the reply's result code and data; false when the link is not open.
    bool (*requestTextStyles)(int& result, std::string& data) = nullptr;
    // Host-link request 8; false when the link is closed or the reply is bad.
    bool (*requestLayerKeysFile)(const char* path, int& result) = nullptr;
    // Sends a prepared command text and waits until the CAD ran it; the result code.
    int (*sendCommand)(const char* text) = nullptr;
    // A point command text (_POINT at `point`) sent and waited for.
    int (*sendPointCommand)(const char* text, const double* point) = nullptr;
    // Sends a command text through the pipeline without waiting (alt_send).
    void (*altSend)(const char* text) = nullptr;
    int (*busyHandshake)() = nullptr;
    void (*purgeFilter)(int on) = nullptr;
    // An event-log record: `text` is the template; with arguments (both set)
    // they fill %0 and %1, without (both null) the text stands alone.
    void (*log)(unsigned severity, unsigned category, unsigned code, const char* text, const char* arg0,
                const char* arg1) = nullptr;
    // An information box with a numbered text, owned by the CAD's window, the application title as caption.
    void (*messageBox)(unsigned textId) = nullptr;
    void (*showHelp)(unsigned item, unsigned command) = nullptr;
    // A line of the command-line window.
    void (*printLine)(const char* text) = nullptr;
    // The polygon tessellator of the scene graph (a hatch becomes solids):
    // closed loops of x, y pairs, odd winding; x, y of three corners a
    // triangle out. A pointer so that a program reading drawings links and
    // loads no OpenGL; false when it cannot tessellate.
    bool (*tessellate)(const std::vector<std::vector<double>>& loops,
                       std::vector<double>& triangles) = nullptr;
};
void setCadServices(const DxfCadServices& services);
const DxfCadServices& cadServiceTable();

// Helpers over the services.
std::string exchangeWorkPath(const char* fileName);   // work folder + "\" + name
std::string exchangeForwardSlashes(std::string path); // backslashes to forward slashes
// The file of the work folder as a path of this system (case-insensitive lookup).
std::string exchangeLocalPath(const char* fileName);
bool exchangeGetReal(const char* name, double& value); // false when unread
bool exchangeGetInt(const char* name, int& value);
bool exchangeGetPoint(const char* name, double* point);
void exchangeLog(unsigned severity, unsigned category, unsigned code, const char* text);

// Points between the world and the current UCS (UCSXDIR, UCSYDIR, UCSORG read
// from the CAD); in place, `vector` non-zero for a direction. The result of
// the first variable that cannot be read, the point then unchanged.
int UcsToWcs(double* point, int vector);
int WcsToUcs(double* point, int vector);
// True when the world origin and x axis are the UCS's own, with the frame
// read once (three variable reads instead of six).
bool exchangeUcsIsWorld();
