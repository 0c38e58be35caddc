#include "decoder_confinement.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <sched.h>
#include <linux/seccomp.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace engine
{
namespace
{
// Landlock as its sixth version has it; Debian 12's headers know the first
// two, and the kernel says which it has.
constexpr std::uint64_t kFsRead = (1ULL << 2) | (1ULL << 3); // READ_FILE, READ_DIR
constexpr std::uint64_t kFsVersion1 = (1ULL << 13) - 1;      // every right of version 1
constexpr std::uint64_t kFsRefer = 1ULL << 13;               // version 2
constexpr std::uint64_t kFsTruncate = 1ULL << 14;            // version 3
constexpr std::uint64_t kFsIoctlDev = 1ULL << 15;            // version 5
constexpr std::uint64_t kNetTcp = (1ULL << 0) | (1ULL << 1); // bind, connect: version 4
// Abstract Unix sockets and signals: none outside the decoder's own domain.
constexpr std::uint64_t kScoped = (1ULL << 0) | (1ULL << 1); // version 6

struct RulesetAttr
{
    std::uint64_t handledAccessFs;
    std::uint64_t handledAccessNet;
    std::uint64_t scoped;
};

struct __attribute__((packed)) PathBeneathAttr
{
    std::uint64_t allowedAccess;
    std::int32_t parentFd;
};

constexpr int kRulePathBeneath = 1;
constexpr unsigned kRulesetVersion = 1U << 0;

void LimitFileSystem(const std::vector<std::string>& readable)
{
    const long abi = syscall(SYS_landlock_create_ruleset, nullptr, 0, kRulesetVersion);
    if (abi < 1 || prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
    {
        return; // the system call filter alone
    }
    RulesetAttr attr = {kFsVersion1, 0, 0};
    size_t size = sizeof attr.handledAccessFs;
    if (abi >= 2)
    {
        attr.handledAccessFs |= kFsRefer;
    }
    if (abi >= 3)
    {
        attr.handledAccessFs |= kFsTruncate;
    }
    if (abi >= 4)
    {
        attr.handledAccessNet = kNetTcp;
        size = offsetof(RulesetAttr, scoped);
    }
    if (abi >= 5)
    {
        attr.handledAccessFs |= kFsIoctlDev;
    }
    if (abi >= 6)
    {
        attr.scoped = kScoped;
        size = sizeof attr;
    }
    const int ruleset = static_cast<int>(syscall(SYS_landlock_create_ruleset, &attr, size, 0));
    if (ruleset < 0)
    {
        return;
    }
    for (const std::string& path : readable)
    {
        const int fd = open(path.c_str(), O_PATH | O_CLOEXEC);
        if (fd < 0)
        {
            continue;
        }
        // A single file (the linker's cache) may only have a file's rights.
        struct stat info;
        const bool folder = fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
        PathBeneathAttr beneath = {folder ? kFsRead : (1ULL << 2), fd};
        syscall(SYS_landlock_add_rule, ruleset, kRulePathBeneath, &beneath, 0);
        close(fd);
    }
    syscall(SYS_landlock_restrict_self, ruleset, 0);
    close(ruleset);
}

#if defined(__x86_64__)
constexpr std::uint32_t kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t kArch = AUDIT_ARCH_AARCH64;
#else
constexpr std::uint32_t kArch = 0;
#endif

constexpr std::uint32_t kRefuse = SECCOMP_RET_ERRNO | EPERM;

// A filter program read top to bottom; a call not named is allowed.
class Filter
{
public:
    Filter()
    {
        Load(offsetof(seccomp_data, arch));
        Add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0));
        Add(BPF_STMT(BPF_RET | BPF_K, kRefuse));
        LoadNumber();
#ifdef __x86_64__
        Add(BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, 0x40000000, 0, 1)); // x32's calls
        Add(BPF_STMT(BPF_RET | BPF_K, kRefuse));
#endif
    }

    void Refuse(long nr, std::uint32_t action = kRefuse)
    {
        Add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(nr), 0, 1));
        Add(BPF_STMT(BPF_RET | BPF_K, action));
    }

    // Refuses call `nr` unless the low half of its argument `n`, masked,
    // is `wanted`.
    void RefuseUnless(long nr, unsigned n, std::uint32_t mask, std::uint32_t wanted)
    {
        Add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(nr), 0, 5));
        Load(Argument(n));
        Add(BPF_STMT(BPF_ALU | BPF_AND | BPF_K, mask));
        Add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, wanted, 1, 0));
        Add(BPF_STMT(BPF_RET | BPF_K, kRefuse));
        LoadNumber();
    }

    // Refuses call `nr` when the low half of its argument `n` is `value`.
    void RefuseWhen(long nr, unsigned n, std::uint32_t value)
    {
        Add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(nr), 0, 4));
        Load(Argument(n));
        Add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, value, 0, 1));
        Add(BPF_STMT(BPF_RET | BPF_K, kRefuse));
        LoadNumber();
    }

    void Install()
    {
        Add(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
        sock_fprog program = {static_cast<unsigned short>(code.size()), code.data()};
        if (kArch != 0 && prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0)
        {
            syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program);
        }
    }

private:
    void Add(sock_filter instruction)
    {
        code.push_back(instruction);
    }
    void Load(std::size_t offset)
    {
        Add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, static_cast<std::uint32_t>(offset)));
    }
    static std::size_t Argument(unsigned n)
    {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        return offsetof(seccomp_data, args) + sizeof(std::uint64_t) * n;
#else
        return offsetof(seccomp_data, args) + sizeof(std::uint64_t) * n + 4;
#endif
    }
    void LoadNumber()
    {
        Load(offsetof(seccomp_data, nr));
    }

    std::vector<sock_filter> code;
};
} // namespace

void ConfineDecoderServer(const std::vector<std::string>& readable)
{
    // Namespaces of its own where the kernel lets anyone make them: no
    // network at all, and no user of the desktop's. Not having them is fine.
    unshare(CLONE_NEWUSER | CLONE_NEWNET);
    LimitFileSystem(readable);

    Filter filter;
    // No new socket of any family, and none reached by its name: the
    // display's, the sound server's and the bus's are Unix sockets with paths.
    // (A socket pair reaches nothing but itself: GStreamer wakes its own
    // threads through one.)
    for (long nr : {SYS_socket, SYS_connect, SYS_bind, SYS_listen, SYS_accept, SYS_accept4})
    {
        filter.Refuse(nr);
    }
    // No program started, no other process read or written.
    for (long nr : {SYS_execve, SYS_execveat, SYS_ptrace, SYS_process_vm_readv,
                    SYS_process_vm_writev, SYS_kcmp, SYS_pidfd_getfd})
    {
        filter.Refuse(nr);
    }
    // No namespace, mount or root change; nothing the kernel runs for it.
    for (long nr : {SYS_unshare, SYS_setns, SYS_mount, SYS_umount2, SYS_pivot_root, SYS_chroot,
                    SYS_bpf, SYS_perf_event_open, SYS_userfaultfd, SYS_keyctl, SYS_add_key,
                    SYS_request_key, SYS_io_uring_setup, SYS_io_uring_enter, SYS_io_uring_register,
                    SYS_open_by_handle_at, SYS_name_to_handle_at})
    {
        filter.Refuse(nr);
    }
    // Nothing cut by its name (Landlock handles it only from version 3).
    filter.Refuse(SYS_truncate);
    // No typing into a terminal.
    filter.RefuseWhen(SYS_ioctl, 1, TIOCSTI);
    filter.Install();
}

void ConfineDecoder(unsigned long long memoryBytes)
{
#if !defined(__SANITIZE_ADDRESS__)
    // The sanitizers' shadow memory alone is larger.
    const rlimit memory = {memoryBytes, memoryBytes};
    setrlimit(RLIMIT_AS, &memory);
#else
    (void)memoryBytes;
#endif
    Filter filter;
    // Threads only: a process made would be one this filter no longer
    // narrows down to its own signals. clone3 is answered "not there", so
    // that the C library makes its threads with clone.
    filter.Refuse(SYS_fork);
    filter.Refuse(SYS_vfork);
    filter.Refuse(SYS_clone3, SECCOMP_RET_ERRNO | ENOSYS);
    filter.RefuseUnless(SYS_clone, 0, CLONE_THREAD, CLONE_THREAD);
    // Signals to itself only (abort, a thread's own).
    const auto self = static_cast<std::uint32_t>(getpid());
    filter.RefuseUnless(SYS_kill, 0, 0xffffffff, self);
    filter.RefuseUnless(SYS_tgkill, 0, 0xffffffff, self);
    filter.Refuse(SYS_tkill);
    filter.Refuse(SYS_rt_sigqueueinfo);
    filter.Refuse(SYS_rt_tgsigqueueinfo);
    filter.Refuse(SYS_pidfd_send_signal);
    filter.Refuse(SYS_pidfd_open);
    filter.Install();
}
} // namespace engine
