#pragma once
// The hook's side of the host link, served on the CAD's main thread: after
// VX_IC_INIT names a key, requests arrive through the named request event and
// page; each is answered in the page with the request's sequence number
// echoed and the reply event set. Prompts for a string or a point are
// accepted at once (reply event) and answered when the user has answered
// (done event). An answer that comes after the companion asked again (it gave
// up waiting) is dropped, and a page that still holds our own answer is not
// served as a request.

#include "platform/named/named.h"
#include "platform/shm/shared_memory.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vxcad {

class Journal;

// What the requests ask of the CAD.
class HookHost {
  public:
    virtual ~HookHost() = default;
    virtual bool commandActive() = 0;
    virtual bool getVar(const std::string& name, std::string& value) = 0;
    // Starts a menu macro ("$M=..." DIESEL); false when it cannot run.
    virtual bool runMacro(const std::string& macro) = 0;
    // "name\nfont\nbigfont\n" per style.
    virtual std::string textStyles() = 0;
    // Writes the drawing's layer-key overrides; the result code.
    virtual std::uint32_t writeLayerKeys(const std::string& path) = 0;
    // A prompt was accepted; the host answers it later with HookServer::answer.
    virtual void promptAccepted(bool point, const std::string& prompt) = 0;
};

class HookServer {
  public:
    HookServer(HookHost& host, Journal& journal) : host_(host), journal_(journal) {}
    // Opens the named objects of `key` (made by the companion). False when they cannot be opened.
    bool link(std::uint32_t key);
    bool linked() const { return request_ != nullptr; }
    // The request event, to wait on with the main thread's messages.
    plat::Waitable* requestEvent() { return request_.get(); }
    // Serves the request in the page.
    void serve();
    // Answers the prompt in progress: result 5100 with the text, or another code (no text).
    void answer(std::uint32_t result, const std::string& text);
    bool promptPending() const { return pending_ != 0; }
    // Whether the prompt in progress asks for a point (else a string).
    bool pointPromptPending() const { return pending_ == 6; }
    // How often a command-state request was answered "busy" so far.
    std::uint64_t busyAnswers() const { return busyAnswers_; }
    // The names of the variables read so far, in order.
    const std::vector<std::string>& varsRead() const { return varsRead_; }

  private:
    // Writes an answer into the page; false (nothing written) when the
    // companion has asked again since, having given up on this one.
    bool reply(std::uint32_t kind, std::uint32_t seq, std::uint32_t result, const std::string& payload);
    // The same, and the reply event when it was written.
    void replyAndSignal(std::uint32_t kind, std::uint32_t seq, std::uint32_t result,
                        const std::string& payload);
    HookHost& host_;
    Journal& journal_;
    std::unique_ptr<plat::NamedEvent> request_, reply_, done_;
    std::unique_ptr<plat::SharedMemory> page_;
    std::uint32_t pending_ = 0; // opcode of the prompt in progress
    std::uint32_t pendingSeq_ = 0;
    std::uint64_t busyAnswers_ = 0;
    std::vector<std::string> varsRead_;
    std::vector<unsigned char> lastReply_; // the page as our last answer left it
};

} // namespace vxcad
