/*
 * Carries command texts to a CAD over DDE execute transactions. In ddeCommandClient a text enters
 * a queue, is cut into pieces and goes out piece by piece, with an optional reconnect before the
 * drain starts. The order is initialize, connect, then send; connect remembers its service and
 * process so that send can repeat it. ddeClient is the plain variant, with one transaction per
 * text and no queue.
 */
#include "host/ddeclient.h"

int ddeCommandClient::ddeHack = 0;
std::atomic<ddeCommandClient*> theDdeCommandClient{nullptr};

namespace {
// Clients share one notional DDE instance; the count mirrors its life.
int instanceCount = 0;
} // namespace

std::vector<std::string> SplitCommandPieces(std::string_view text) {
    std::vector<std::string> pieces;
    // Text and NUL: bytes text.size() + 1.
    const size_t total = text.size() + 1;
    // With 1022 characters total is 1023: pieces start at 0, 511 and 1022, and the last covers
    // only the NUL, so it comes out empty.
    for (size_t at = 0; at < total; at += ddePieceBytes) {
        size_t n = std::min(ddePieceBytes, total - at);
        // The piece that holds the text's NUL ends one byte early.
        if (at + n == total)
            --n;
        pieces.emplace_back(text.substr(at, n));
    }
    return pieces;
}

ddeCommandClient::ddeCommandClient() = default;

ddeCommandClient::~ddeCommandClient() {
    disconnect();
}

// Repeated calls count a client once, matching the single decrement in disconnect.
int ddeCommandClient::initialize() {
    if (!initialized_) {
        initialized_ = true;
        ++instanceCount;
    }
    return 0;
}

int ddeCommandClient::connect(std::string_view service, pid_t pid) {
    if (!initialized_)
        return 0;
    service_ = service;
    pid_ = pid;
    // Of every server of the service and topic, the one of the CAD we started.
    conversation_ = pid ? plat::dde::Conversation::connect(service, acadDdeTopic, pid) : nullptr;
    if (!conversation_)
        return 0;
    // The handler is kept in the client and attached to each new conversation, so it survives the
    // reconnect in send.
    if (lost_)
        conversation_->onDisconnect(lost_);
    connected_ = 1;
    return 1;
}

void ddeCommandClient::onServerLost(std::function<void()> handler) {
    lost_ = std::move(handler);
    if (conversation_)
        conversation_->onDisconnect(lost_);
}

pid_t ddeCommandClient::serverPid() const {
    return conversation_ ? conversation_->serverPid() : 0;
}

bool ddeCommandClient::send(std::string_view text) {
    queue_.emplace_back(text);
    // A send made while a piece is being executed only queues its text. Its true means queued, not
    // accepted.
    if (sending_)
        return true; // the drain below sends it
    if (ddeHack > 0 && pieces_ > unsigned(ddeHack)) {
        // Some CAD releases stop answering after many executes on one conversation.
        pieces_ = 0;
        conversation_.reset();
        connected_ = 0;
        connect(service_, pid_);
    }
    bool allAccepted = true;
    sending_ = true;
    while (!queue_.empty()) {
        // A copy, because a nested send may grow the queue and move its strings while this one is
        // still being cut up.
        std::string first = queue_.front();
        for (const std::string& piece : SplitCommandPieces(first)) {
            std::string data = piece;
            // The NUL is part of the data, so a full piece travels as 512 bytes.
            data.push_back('\0');
            auto r = conversation_ ? conversation_->execute(data, ddeExecuteTimeout)
                                   : plat::dde::ExecResult::disconnected;
            // Refused pieces count towards ddeHack too.
            ++pieces_;
            if (r != plat::dde::ExecResult::accepted)
                allAccepted = false;
        }
        queue_.erase(queue_.begin());
    }
    sending_ = false;
    return allAccepted;
}

void ddeCommandClient::disconnect() {
    if (conversation_)
        conversation_->disconnect();
    conversation_.reset();
    connected_ = 0;
    if (initialized_) {
        initialized_ = false;
        --instanceCount;
    }
}

bool ddeClient::connect(std::string_view service) {
    // The old conversation is dropped first, so a failed connect leaves none and execute returns
    // false.
    conversation_.reset();
    conversation_ = plat::dde::Conversation::connect(service, "System");
    return conversation_ != nullptr;
}

bool ddeClient::execute(std::string_view text) {
    if (!conversation_)
        return false;
    return conversation_->execute(text, ddeExecuteTimeout) == plat::dde::ExecResult::accepted;
}

void ddeClient::close() {
    conversation_.reset();
}
