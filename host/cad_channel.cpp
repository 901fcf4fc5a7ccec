// The real CAD channel: the command text pipeline's hand-over and the host link.
#include "host/cad_channel.h"

#include "host/cmdline_text.h"
#include "host/hostlink.h"
#include "host/process_state.h"
#include "platform/window/window.h"

namespace {
CadChannel realChannel;
// Never null: SetCadChannel turns a null into the real channel, so cadChannel() can dereference it
// unchecked.
CadChannel* channel = &realChannel;
} // namespace

// The text skips PrepareCommandText, so remap and layer keys must already be worked in. The call
// may block while another sender has its turn.
bool CadChannel::sendText(std::string_view text) {
    return SendRawCommandText(text);
}
bool CadChannel::openLink(std::uint32_t cadThreadId) {
    return StartHostLink(cadThreadId);
}
void CadChannel::closeLink() {
    hostLink::close();
}
bool CadChannel::linkOpen() {
    return hostLink::isOpen();
}
bool CadChannel::queryBusy(int& flag) {
    return hostLink::queryBusy(flag);
}
bool CadChannel::runMacro(const char* macro) {
    return hostLink::runCommand(macro);
}
bool CadChannel::getVar(const char* name, char* buffer) {
    return hostLink::getVar(name, buffer);
}
bool CadChannel::getString(const char* prompt, char* buffer, std::size_t size, int& result) {
    return hostLink::getString(prompt, buffer, size, result);
}
bool CadChannel::getPoint(const double* base, const char* prompt, double point[3], int& result) {
    return hostLink::getPoint(base, prompt, point, result);
}

CadChannel& cadChannel() {
    return *channel;
}
// Only the pointer is kept: the caller owns the channel and must keep it alive until another one
// is set.
void SetCadChannel(CadChannel* c) {
    channel = c ? c : &realChannel;
}

bool StartHostLink(std::uint32_t cadThreadId) {
    // The CAD's process (when the companion started it) ends every wait of the link with it.
    if (!hostLink::open(cadThreadId, cadThreadId, acadProcess.process.get()))
        return false;
    // With no target there is nobody to tell, and the open link still counts as success.
    if (hostLink::target()) {
        std::uint32_t seq = hostLink::takeSequence();
        // The sequence number travels in the bits above the low 16, so 3 goes out as 0x30000.
        // Posting does not wait for the hook: true from here means the link is open, not that the
        // hook has answered.
        plat::postThreadMessage(hostLink::target(), hostLink::initMessage(), plat::WPARAM(seq) << 16,
                                plat::LPARAM(hostLink::key()));
    }
    return true;
}
