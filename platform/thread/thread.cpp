#include "platform/thread/thread.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <mutex>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace plat {

struct Thread::State {
    Body body;
    Event ended{true, false};
    Event started{true, false};
    std::mutex m;
    ThreadId tid = 0;
    std::optional<std::uint32_t> exitCode;
    bool abandoned = false;
    bool joined = false;
    pthread_t handle{};
};

ThreadId currentThreadId() {
    thread_local ThreadId tid = static_cast<ThreadId>(::syscall(SYS_gettid));
    return tid;
}

std::uint32_t currentProcessId() {
    return static_cast<std::uint32_t>(::getpid());
}

namespace {

void* threadMain(void* arg) {
    // The thread holds its own reference, so abandoning it frees nothing under it.
    auto* held = static_cast<std::shared_ptr<Thread::State>*>(arg);
    std::shared_ptr<Thread::State> s = std::move(*held);
    delete held;
    {
        std::lock_guard lock(s->m);
        s->tid = currentThreadId();
    }
    s->started.set();
    std::uint32_t code = s->body();
    {
        std::lock_guard lock(s->m);
        if (!s->abandoned)
            s->exitCode = code;
    }
    s->body = nullptr;
    s->ended.set();
    return nullptr;
}

// A hint is a lower bound: code written for the platform gets at least its
// default reserve whatever commit size it names, so it may use more than the
// hint (and the sanitizers need room of their own).
constexpr std::size_t kMinimumStack = 256 * 1024;

std::size_t roundStack(std::size_t size) {
    std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    size = std::max({size, kMinimumStack, static_cast<std::size_t>(PTHREAD_STACK_MIN)});
    return (size + page - 1) / page * page;
}

} // namespace

std::unique_ptr<Thread> Thread::start(Body body, std::size_t stackSize) {
    auto s = std::make_shared<State>();
    if (!s->ended.valid() || !s->started.valid())
        return nullptr;
    s->body = std::move(body);
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0)
        return nullptr;
    if (stackSize != 0 && pthread_attr_setstacksize(&attr, roundStack(stackSize)) != 0) {
        pthread_attr_destroy(&attr);
        return nullptr;
    }
    auto* arg = new std::shared_ptr<State>(s);
    int rc = pthread_create(&s->handle, &attr, threadMain, arg);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete arg;
        return nullptr;
    }
    // The id is known to callers as soon as start returns.
    waitForSingleObject(s->started, INFINITE);
    return std::unique_ptr<Thread>(new Thread(std::move(s)));
}

Thread::~Thread() {
    bool returned;
    {
        std::lock_guard lock(s_->m);
        returned = s_->exitCode.has_value() && !s_->abandoned;
    }
    if (returned)
        reap();
    else
        terminate(0xFFFFFFFFu);
}

ThreadId Thread::id() const {
    std::lock_guard lock(s_->m);
    return s_->tid;
}

Waitable& Thread::handle() {
    return s_->ended;
}

void Thread::reap() {
    std::lock_guard lock(s_->m);
    if (s_->joined || s_->abandoned)
        return;
    s_->joined = true;
    pthread_join(s_->handle, nullptr); // the body has returned: this ends at once
}

bool Thread::join(std::uint32_t timeoutMs) {
    if (waitForSingleObject(s_->ended, timeoutMs) != WAIT_OBJECT_0)
        return false;
    reap();
    return true;
}

std::optional<std::uint32_t> Thread::exitCode() const {
    std::lock_guard lock(s_->m);
    return s_->exitCode;
}

bool Thread::terminate(std::uint32_t exitCode) {
    {
        std::lock_guard lock(s_->m);
        if (s_->joined || s_->abandoned || s_->exitCode)
            return false;
        s_->abandoned = true;
        s_->exitCode = exitCode;
        pthread_detach(s_->handle);
    }
    s_->ended.set();
    return true;
}

} // namespace plat
