#pragma once
// The CAD channel: the one narrow way from the companion to the CAD it
// started. Three paths make it up:
// - command text: handed to the command-line window's DDE conversation
//   (through the command text pipeline, host/cmdline_text.h);
// - environment values: the CAD keeps them in the shared registry under
//   acadEnvKeyPath; read and written with the bridge's GetAcadEnvStr,
//   GetAcadEnvInt, WriteAcadEnvStr, ... (host/bridge.h, declared there only)
//   and waited for with the BUSY handshake (host/acad_env.h);
// - the host link: requests to the hook inside the CAD's GUI thread
//   (host/hostlink.h).
// The engine, the typed command sender and the input services reach the CAD
// only through `cadChannel()` and the environment values; tests put an
// in-process CAD behind the channel with SetCadChannel.
//
// Threads: any; the real channel serialises what it hands over (the
// pipeline's senders wait their turn, the host link takes one request at a
// time). Swap the channel only while no other thread uses it.

#include "host/bridge.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// Everything asked of the CAD besides its environment values. The base class
// is the real channel.
class CadChannel {
  public:
    virtual ~CadChannel() = default;
    // Hands a command text to the CAD's command line as it stands; false when it was not delivered.
    virtual bool sendText(std::string_view text);
    // Opens the host link keyed by the CAD's GUI thread and tells the hook.
    virtual bool openLink(std::uint32_t cadThreadId);
    // Closes the host link; a request waiting on it ends (false).
    virtual void closeLink();
    virtual bool linkOpen();
    // Host-link requests (opcodes 1, 3, 2, 5, 6).
    virtual bool queryBusy(int& flag);
    virtual bool runMacro(const char* macro);
    virtual bool getVar(const char* name, char* buffer4076);
    virtual bool getString(const char* prompt, char* buffer, std::size_t size, int& result);
    virtual bool getPoint(const double* base, const char* prompt, double point[3], int& result);
};
// The channel in use; SetCadChannel(nullptr) puts the real one back.
CadChannel& cadChannel();
void SetCadChannel(CadChannel* channel);

// Opens the host link keyed by the CAD's GUI thread and tells the hook
// (VX_IC_INIT); the menu-command engine's start does this first.
bool StartHostLink(std::uint32_t cadThreadId);
