// The companion's end of the host link: named objects and the exchange.
#include "host/hostlink.h"

#include "platform/named/named.h"
#include "platform/shm/shared_memory.h"
#include "platform/sync/waitable.h"
#include "platform/window/window.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <span>

unsigned hostLink::replyTimeoutMs = 500;

namespace {

// The objects of one opening of the link. A request holds them for its
// whole exchange, so that a close meanwhile (from another thread, or from a
// message the request's wait dispatches on its own thread) frees nothing
// the wait uses.
struct LinkObjects {
    std::unique_ptr<plat::NamedEvent> request, reply, done;
    std::unique_ptr<plat::SharedMemory> mapping;
    // Set by close() before it takes the lock, and never reset: ends a
    // request's wait for this opening, whenever the request gets to it.
    plat::Event closing{true, false};
    plat::Waitable* peer = nullptr; // the CAD's process, or none
};

struct LinkState {
    plat::CriticalSection lock;
    std::atomic<std::uint32_t> key{0};
    std::uint32_t target = 0;
    std::uint16_t sequence = 0;
    std::uint32_t initMessage = 0;
    // Null while closed. Replaced under `lock`; read under `objectsLock` by
    // close(), which must reach a waiting request without the main lock.
    std::shared_ptr<LinkObjects> objects;
    std::mutex objectsLock;

    std::shared_ptr<LinkObjects> current() {
        std::lock_guard l(objectsLock);
        return objects;
    }
    void replace(std::shared_ptr<LinkObjects> o) {
        std::lock_guard l(objectsLock);
        objects = std::move(o);
    }
};

// Never destroyed: a thread of the menu-command engine that did not end at
// shutdown may still be inside a request while the process exits.
LinkState& linkState() {
    static LinkState* s = new LinkState;
    return *s;
}

std::uint32_t registeredMessage(std::string_view name) {
    return plat::registerWindowMessage(name);
}

// Waits for a reply whose sequence is `seq`; resets the event after each
// wait. Every wait also ends when the link closes or the CAD's process ends.
bool waitReply(LinkObjects& s, std::uint32_t seq, std::uint32_t opcode) {
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::milliseconds(hostLink::replyTimeoutMs);
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
        if (left < 0)
            left = 0;
        const bool interactive = opcode == hostLinkWire::opGetString || opcode == hostLinkWire::opGetPoint;
        // Interactive requests keep the calling thread's windows answering while they wait.
        auto wait = [&](plat::Waitable& event, std::uint32_t ms) {
            plat::Waitable* objects[] = {&event, &s.closing, s.peer};
            std::span<plat::Waitable* const> some(objects, s.peer ? 3 : 2);
            return interactive ? plat::waitDispatchingMessages(some, false, ms)
                               : plat::waitForMultipleObjects(some, false, ms);
        };
        std::uint32_t w = wait(*s.reply, std::uint32_t(left));
        s.reply->reset();
        if (w != plat::WAIT_OBJECT_0)
            return false;
        if (interactive) {
            // Accepted; the user answers in the CAD for as long as it takes,
            // unless the CAD goes first (its process ends, or the companion
            // closes the link when the CAD's window went).
            if (wait(*s.done, plat::INFINITE) != plat::WAIT_OBJECT_0)
                return false;
            s.done->reset();
        }
        if (!s.mapping)
            return false;
        hostLinkWire::Reply r = hostLinkWire::readReply(static_cast<const unsigned char*>(s.mapping->data()));
        if (r.sequence == seq)
            return true;
        // A late answer to an earlier request: not ours, keep waiting.
        if (interactive)
            return false;
    }
}

} // namespace

void hostLink::init() {
    LinkState& s = linkState();
    s.initMessage = registeredMessage("VX_IC_INIT");
    close();
}

std::uint32_t hostLink::initMessage() {
    LinkState& s = linkState();
    if (!s.initMessage)
        s.initMessage = registeredMessage("VX_IC_INIT");
    return s.initMessage;
}

bool hostLink::open(std::uint32_t target, std::uint32_t key, plat::Waitable* peer) {
    LinkState& s = linkState();
    if (isOpen())
        close();
    if (key == 0)
        key = target;
    if (key == 0)
        return false;
    auto o = std::make_shared<LinkObjects>();
    o->peer = peer;
    o->request = plat::NamedEvent::create(hostLinkWire::requestEventName(key), true, false);
    o->reply = plat::NamedEvent::create(hostLinkWire::replyEventName(key), true, false);
    o->done = plat::NamedEvent::create(hostLinkWire::doneEventName(key), true, false);
    o->mapping = plat::SharedMemory::create(hostLinkWire::mappingName(key), hostLinkWire::pageSize);
    if (!o->request || !o->reply || !o->done || !o->mapping)
        return false;
    plat::CriticalSection::Lock l(s.lock);
    s.target = target;
    s.replace(std::move(o));
    s.key = key;
    return true;
}

void hostLink::close() {
    LinkState& s = linkState();
    if (std::shared_ptr<LinkObjects> o = s.current())
        o->closing.set();
    plat::CriticalSection::Lock l(s.lock);
    s.replace(nullptr);
    s.key = 0;
    s.target = 0;
    s.sequence = 0;
}

bool hostLink::isOpen() {
    return linkState().key != 0;
}
std::uint32_t hostLink::key() {
    return linkState().key;
}
std::uint32_t hostLink::target() {
    return linkState().target;
}

std::uint16_t hostLink::takeSequence() {
    LinkState& s = linkState();
    plat::CriticalSection::Lock l(s.lock);
    return s.sequence++;
}

bool hostLink::exchange(std::uint32_t opcode, std::string_view payload, unsigned char* reply) {
    LinkState& s = linkState();
    plat::CriticalSection::Lock l(s.lock);
    const std::shared_ptr<LinkObjects> o = s.current();
    if (s.key == 0 || !o)
        return false;
    // Taken under the lock, so no two requests carry the same number.
    const std::uint32_t seq = s.sequence++;
    auto* page = static_cast<unsigned char*>(o->mapping->data());
    hostLinkWire::buildRequest(page, opcode, seq, payload);
    o->reply->reset();
    if (!o->request->set())
        return false;
    if (!waitReply(*o, seq, opcode))
        return false;
    // Closed meanwhile (the wait's own messages may have closed it): no answer.
    if (s.key == 0 || s.current() != o)
        return false;
    std::memcpy(reply, o->mapping->data(), hostLinkWire::pageSize);
    return true;
}

bool hostLink::queryBusy(int& flag) {
    unsigned char page[hostLinkWire::pageSize];
    if (!exchange(hostLinkWire::opQueryBusy, {}, page))
        return false;
    hostLinkWire::Reply r = hostLinkWire::readReply(page);
    if (!hostLinkWire::isReplyOk(r))
        return false;
    std::uint32_t v;
    std::memcpy(&v, page + hostLinkWire::replyHeader, 4);
    flag = v != 0;
    return true;
}

bool hostLink::getVar(const char* name, char* buffer) {
    unsigned char page[hostLinkWire::pageSize];
    if (!name || !exchange(hostLinkWire::opGetVar, hostLinkWire::textPayload(name), page))
        return false;
    hostLinkWire::Reply r = hostLinkWire::readReply(page);
    if (r.length <= 12 || r.result != hostLinkWire::resultOk)
        return false;
    const char* text = reinterpret_cast<const char*>(page + hostLinkWire::replyHeader);
    size_t n = strnlen(text, hostLinkWire::pageSize - hostLinkWire::replyHeader - 1);
    std::memcpy(buffer, text, n);
    buffer[n] = 0;
    return true;
}

bool hostLink::runCommand(const char* text) {
    unsigned char page[hostLinkWire::pageSize];
    if (!text || !exchange(hostLinkWire::opRunCommand, hostLinkWire::textPayload(text), page))
        return false;
    return hostLinkWire::isReplyOk(hostLinkWire::readReply(page));
}

bool hostLink::getString(const char* prompt, char* buffer, size_t size, int& result) {
    unsigned char page[hostLinkWire::pageSize];
    if (!exchange(hostLinkWire::opGetString, hostLinkWire::textPayload(prompt ? prompt : ""), page))
        return false;
    hostLinkWire::Reply r = hostLinkWire::readReply(page);
    if (r.length < 12)
        return false;
    result = int(r.result);
    if (r.length > 12 && r.result == hostLinkWire::resultOk && buffer && size > 0) {
        const char* text = reinterpret_cast<const char*>(page + hostLinkWire::replyHeader);
        size_t n = std::min(strnlen(text, hostLinkWire::pageSize - hostLinkWire::replyHeader - 1), size - 1);
        std::memcpy(buffer, text, n);
        buffer[n] = 0;
    }
    return true;
}

bool hostLink::getPoint(const double* base, const char* prompt, double point[3], int& result) {
    unsigned char page[hostLinkWire::pageSize];
    if (!exchange(hostLinkWire::opGetPoint,
                  hostLinkWire::pointPayload(prompt ? prompt : "", FormatPoint3(base)), page))
        return false;
    hostLinkWire::Reply r = hostLinkWire::readReply(page);
    if (r.length < 12)
        return false;
    result = int(r.result);
    if (r.length > 12 && r.result == hostLinkWire::resultOk) {
        page[hostLinkWire::pageSize - 1] = 0;
        ParsePoint3(reinterpret_cast<const char*>(page + hostLinkWire::replyHeader), point);
    }
    return true;
}

int requestTextStyles(char**& names, char**& fonts, char**& bigFonts) {
    unsigned char page[hostLinkWire::pageSize];
    if (!hostLink::exchange(hostLinkWire::opTextStyles, {}, page))
        return -1;
    hostLinkWire::Reply r = hostLinkWire::readReply(page);
    if (r.length <= 12 || r.result != hostLinkWire::resultOk)
        return -1;
    char* area = reinterpret_cast<char*>(page);
    char* text = area + hostLinkWire::replyHeader;
    int n = hostLink::countReplyLines(area, text) / 3;
    FreeStringList(names);
    FreeStringList(fonts);
    FreeStringList(bigFonts);
    names = NewStringList(n);
    fonts = NewStringList(n);
    bigFonts = NewStringList(n);
    char* cursor = text;
    for (int i = 0; i < n; ++i) {
        char* a = hostLink::nextReplyLine(area, cursor);
        char* b = a ? hostLink::nextReplyLine(area, cursor) : nullptr;
        char* c = b ? hostLink::nextReplyLine(area, cursor) : nullptr;
        names[i] = a;
        fonts[i] = b;
        bigFonts[i] = c;
        if (!c)
            break;
    }
    return n;
}

bool requestLayerKeysFile(const char* path, int& result) {
    unsigned char page[hostLinkWire::pageSize];
    if (!path || !hostLink::exchange(hostLinkWire::opLayerKeysFile, hostLinkWire::textPayload(path), page))
        return false;
    hostLinkWire::Reply r = hostLinkWire::readReply(page);
    if (!hostLinkWire::isReplyOk(r))
        return false;
    result = int(r.result);
    return true;
}
