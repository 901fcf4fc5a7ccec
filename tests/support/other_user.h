#pragma once
// A second local user for tests of what another user can do: made with
// useradd when the test runs as root (as CI does) and removed with the
// object; elsewhere nothing is made and skipReason() says why.

#include <functional>
#include <string>
#include <sys/types.h>

namespace vxtest {

class OtherUser {
  public:
    OtherUser();
    ~OtherUser(); // removes the user it made
    OtherUser(const OtherUser&) = delete;
    OtherUser& operator=(const OtherUser&) = delete;

    bool made() const { return made_; }
    // Why there is no user (for GTEST_SKIP); empty when there is one.
    const std::string& skipReason() const { return why_; }
    uid_t uid() const { return uid_; }
    gid_t gid() const { return gid_; }

    // Runs `fn` in a child process as this user (fork, then setgid and
    // setuid); its result is the child's exit code, -1 when it could not run.
    // `fn` runs in a forked copy of a threaded program: plain system calls only.
    int runAs(const std::function<int()>& fn) const;

  private:
    std::string name_;
    std::string why_;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
    bool made_ = false;
};

} // namespace vxtest
