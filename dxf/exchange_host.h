#pragma once
// What the drawing exchanges need from above dxf/: the work folder, system
// variables through the host link, the command channel, the BUSY handshake,
// the event log, message boxes, help, the configuration and the CAD's UCS.
// The companion installs the services at start-up (host/exchange_link.cpp);
// a service that is missing makes the step that needs it fail or do nothing,
// never pretend a value (a variable that cannot be read counts as unread).
// Main thread only.

#include "common/resbuf.h"

#include <string>

struct exchangeHost {
    std::string (*workFolder)() = nullptr; // Windows-style, no trailing separator
    // A system variable as the record's type (acltGetVar); the result code.
    int (*getVar)(const char* name, resbuf_16* value) = nullptr;
    // A system variable as text into a buffer of 4076 bytes; the result code.
    int (*getVarText)(const char* name, char* buffer) = nullptr;
    // Sends a prepared command text and waits until the CAD ran it; the result code.
    int (*sendCommand)(const char* text) = nullptr;
    // A point command text (_POINT at `point`) sent and waited for.
    int (*sendPointCommand)(const char* text, const double* point) = nullptr;
    // Sends a command text through the pipeline without waiting (alt_send).
    void (*altSend)(const char* text) = nullptr;
    int (*busyHandshake)() = nullptr;
    void (*logEvent)(unsigned severity, unsigned category, unsigned code, const char* text) = nullptr;
    // An information box with a numbered text, owned by the CAD's window, the application title as caption.
    void (*messageBox)(unsigned textId) = nullptr;
    void (*showHelp)(unsigned item, unsigned command) = nullptr;
    int (*hostRelease)() = nullptr;
    bool (*insertsUnitless)() = nullptr;
    // Converts a world point (vector 0) or direction (vector 1) into the current UCS; the result code.
    int (*wcsToUcs)(double* point, int vector) = nullptr;
    // Host-link request 7: the reply's result code and data; false when the link is not open.
    bool (*requestTextStyles)(int& result, std::string& data) = nullptr;
    // A line of the command-line window.
    void (*printLine)(const char* text) = nullptr;
};
void setExchangeHost(const exchangeHost& host);
const exchangeHost& exchangeHostServices();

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
