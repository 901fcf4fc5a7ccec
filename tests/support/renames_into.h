#pragma once
// Counts the files renamed into a folder while the object lives: each
// whole-file replace of a settings file is one rename onto its name. The
// temporary files' creations are watched too: the kernel merges an event
// with an identical one queued just before it, so back-to-back renames onto
// one name would read as one.

#include <strings.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>

namespace vxtest {

class RenamesInto {
  public:
    explicit RenamesInto(const std::filesystem::path& folder)
        : fd_(inotify_init1(IN_NONBLOCK)),
          watch_(inotify_add_watch(fd_, folder.c_str(), IN_CREATE | IN_MOVED_TO)) {}
    ~RenamesInto() {
        if (fd_ >= 0)
            close(fd_);
    }
    RenamesInto(const RenamesInto&) = delete;
    RenamesInto& operator=(const RenamesInto&) = delete;
    bool watching() const { return fd_ >= 0 && watch_ >= 0; }
    // The renames onto `name` (letter case ignored) since the last call.
    int count(const char* name) {
        int n = 0;
        alignas(inotify_event) char buffer[64 * 1024];
        for (ssize_t got; (got = read(fd_, buffer, sizeof buffer)) > 0;)
            for (char* p = buffer; p < buffer + got;) {
                auto* e = reinterpret_cast<inotify_event*>(p);
                if ((e->mask & IN_MOVED_TO) && e->len && strcasecmp(e->name, name) == 0)
                    ++n;
                p += sizeof(inotify_event) + e->len;
            }
        return n;
    }

  private:
    int fd_;
    int watch_;
};

} // namespace vxtest
