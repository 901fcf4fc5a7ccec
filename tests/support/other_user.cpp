/*
 * Creates a system account for the lifetime of an object and runs callbacks under its ids in a
 * forked process. made_ is set last, once the ids are known, and both runAs and the destructor act
 * only when it is set; otherwise why_ holds the reason.
 */
#include "tests/support/other_user.h"

#include "tests/support/child.h"

#include <cerrno>
#include <cstdio>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vxtest {

OtherUser::OtherUser() {
    if (::geteuid() != 0) {
        why_ = "another local user can be made only as root (useradd)";
        return;
    }
    name_ = "vxother" + std::to_string(::getpid());
    std::string out;
    int rc = -1;
    for (const char* useradd : {"/usr/sbin/useradd", "/sbin/useradd"})
        if (::access(useradd, X_OK) == 0) {
            rc = runProgram({useradd, "--no-create-home", "--shell", "/usr/sbin/nologin", name_}, &out);
            break;
        }
    struct passwd* pw = rc == 0 ? ::getpwnam(name_.c_str()) : nullptr;
    if (!pw) {
        why_ = "useradd " + name_ + " failed (" + std::to_string(rc) + "): " + out;
        return;
    }
    uid_ = pw->pw_uid;
    gid_ = pw->pw_gid;
    made_ = true;
}

OtherUser::~OtherUser() {
    if (!made_)
        return;
    for (const char* userdel : {"/usr/sbin/userdel", "/sbin/userdel"})
        if (::access(userdel, X_OK) == 0) {
            runProgram({userdel, name_});
            break;
        }
}

int OtherUser::runAs(const std::function<int()>& fn) const {
    if (!made_)
        return -1;
    pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    // _exit skips the atexit handlers inherited from the parent, whose cleanup is not the child's
    // to do. Only the low 8 bits of fn's result arrive, so 256 reads as 0.
    if (pid == 0) {
        // Groups go first: once setuid has given up root, changing them would be refused.
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid_) != 0 || ::setuid(uid_) != 0)
            ::_exit(120);
        ::_exit(fn());
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace vxtest
