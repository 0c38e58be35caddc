// Starts a program as a kernel that lacks what the player confines itself
// with would: "landlock" makes Landlock's calls fail as on a kernel without
// it (ENOSYS), "seccomp" makes seccomp refuse new filters (EINVAL),
// "userns" refuses new user namespaces (EPERM); several may be named,
// comma-separated.
//   limited_kernel landlock[,seccomp][,userns] PROGRAM [ARGUMENTS...]
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr,
                     "usage: limited_kernel landlock[,seccomp][,userns] PROGRAM [ARGUMENTS...]\n");
        return 2;
    }
    const std::string refused = argv[1];
    std::vector<sock_filter> program{
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr))};
    const auto fail = [&](long nr, int error)
    {
        program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(nr), 0, 1));
        program.push_back(
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | static_cast<unsigned>(error)));
    };
    if (refused.find("landlock") != std::string::npos)
    {
        fail(SYS_landlock_create_ruleset, ENOSYS);
        fail(SYS_landlock_add_rule, ENOSYS);
        fail(SYS_landlock_restrict_self, ENOSYS);
    }
    if (refused.find("seccomp") != std::string::npos)
    {
        fail(SYS_seccomp, EINVAL);
    }
    if (refused.find("userns") != std::string::npos)
    {
        // As where unprivileged user namespaces are switched off: a new
        // one is refused (EPERM), whatever else is asked with it.
        for (const long nr : {SYS_unshare, SYS_clone})
        {
            program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(nr), 0, 4));
            program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args)));
            program.push_back(BPF_STMT(BPF_ALU | BPF_AND | BPF_K, CLONE_NEWUSER));
            program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 1, 0));
            program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM));
            program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
        }
    }
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    sock_fprog filter = {static_cast<unsigned short>(program.size()), program.data()};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &filter) != 0)
    {
        std::perror("limited_kernel: seccomp");
        return 1;
    }
    execv(argv[2], argv + 2);
    std::perror("limited_kernel: exec");
    return 127;
}
