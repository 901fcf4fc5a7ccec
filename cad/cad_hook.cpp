#include "cad/cad_hook.h"

#include "cad/cad_journal.h"
#include "platform/text/endian.h"

#include <cstdio>
#include <cstring>

namespace vxcad {
namespace {

constexpr size_t pageSize = 4096;
constexpr std::uint32_t ok = 5100;
constexpr std::uint32_t failed = std::uint32_t(-5001);

std::string name(const char* fmt, std::uint32_t key) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, key);
    return buf;
}

using plat::text::loadLe32;
using plat::text::storeLe32;

} // namespace

bool HookServer::link(std::uint32_t key) {
    request_ = plat::NamedEvent::create(name("Local\\VX_IC_IN_EVENT_%u", key), true, false);
    reply_ = plat::NamedEvent::create(name("Local\\VX_IC_OUT_EVENT_%u", key), true, false);
    done_ = plat::NamedEvent::create(name("Local\\VX_IC_WAIT_EVENT_%u", key), true, false);
    page_ = plat::SharedMemory::create(name("Local\\VX_IC_MAPPING_%u", key), pageSize);
    if (!request_ || !reply_ || !done_ || !page_) {
        request_.reset();
        journal_.write("link", "failed " + std::to_string(key));
        return false;
    }
    journal_.write("link", std::to_string(key));
    return true;
}

bool HookServer::reply(std::uint32_t kind, std::uint32_t seq, std::uint32_t result,
                       const std::string& payload) {
    // The companion asks one thing at a time: a request signalled since this
    // one was taken means it gave up waiting, and the late answer would only
    // overwrite the new request in the page.
    if (request_->isSet()) {
        journal_.write("link-late", std::to_string(seq));
        return false;
    }
    auto* page = static_cast<unsigned char*>(page_->data());
    size_t n = std::min(payload.size(), pageSize - 20);
    storeLe32(page + 8, kind);
    storeLe32(page + 12, seq);
    storeLe32(page + 16, result);
    std::memcpy(page + 20, payload.data(), n);
    std::uint64_t length = 12 + n;
    std::memcpy(page, &length, 8);
    lastReply_.assign(page, page + 8 + length);
    return true;
}

void HookServer::replyAndSignal(std::uint32_t kind, std::uint32_t seq, std::uint32_t result,
                                const std::string& payload) {
    if (reply(kind, seq, result, payload))
        reply_->set();
}

void HookServer::serve() {
    if (!request_)
        return;
    request_->reset();
    auto* page = static_cast<unsigned char*>(page_->data());
    std::uint64_t length;
    std::memcpy(&length, page, 8);
    if (length < 8 || length > pageSize - 8) {
        journal_.write("link-error", "request length " + std::to_string(length));
        return;
    }
    // Our own answer still in the page: a request written while we answered
    // late was overwritten before its event came. Nothing to serve.
    if (8 + length == lastReply_.size() && std::memcmp(page, lastReply_.data(), lastReply_.size()) == 0) {
        journal_.write("link-stale", std::to_string(loadLe32(page + 12)));
        return;
    }
    const std::uint32_t opcode = loadLe32(page + 8), seq = loadLe32(page + 12);
    std::string payload(reinterpret_cast<const char*>(page + 16), size_t(length - 8));
    std::string text = payload.substr(0, payload.find('\0'));
    journal_.write("link-request", std::to_string(opcode) + " " + text);
    switch (opcode) {
    case 1: {
        std::string flag(4, '\0');
        const bool active = host_.commandActive();
        busyAnswers_ += active;
        storeLe32(reinterpret_cast<unsigned char*>(flag.data()), active ? 0 : 1);
        replyAndSignal(1, seq, ok, flag);
        break;
    }
    case 2: {
        varsRead_.push_back(text);
        std::string value;
        if (host_.getVar(text, value))
            replyAndSignal(2, seq, ok, value + '\0');
        else
            replyAndSignal(2, seq, failed, std::string(1, '\0'));
        break;
    }
    case 3:
        // The hook starts the macro and says so at once; the macro then runs
        // in this thread, as the CAD runs a menu macro after the hook returns.
        // A reply only after the macro (with a DXFOUT, say) could miss the
        // companion's time-out on a loaded machine though the macro ran.
        replyAndSignal(3, seq, ok, {});
        host_.runMacro(text);
        return;
    case 5:
    case 6: {
        if (pending_) {
            // One prompt at a time.
            replyAndSignal(opcode, seq, failed, {});
            break;
        }
        pending_ = opcode;
        pendingSeq_ = seq;
        reply_->set(); // accepted: the user is asked now
        std::string prompt = text;
        host_.promptAccepted(opcode == 6, prompt);
        return;
    }
    case 7:
        replyAndSignal(7, seq, ok, host_.textStyles() + '\0');
        break;
    case 8:
        replyAndSignal(8, seq, host_.writeLayerKeys(text), {});
        break;
    default:
        replyAndSignal(0, seq, 0, std::string(8, '\0'));
        break;
    }
}

void HookServer::answer(std::uint32_t result, const std::string& text) {
    if (!pending_)
        return;
    journal_.write("link-answer", std::to_string(std::int32_t(result)) + " " + text);
    const bool written = reply(pending_, pendingSeq_, result, result == ok ? text + '\0' : std::string());
    pending_ = 0;
    if (written)
        done_->set();
}

} // namespace vxcad
