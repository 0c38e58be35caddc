#include "confinement.h"

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/landlock.h>
#include <linux/seccomp.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>

// Debian 12's kernel headers know Landlock up to its second version; later
// kernels add what follows (the kernel says which version it has).
#ifndef LANDLOCK_ACCESS_FS_TRUNCATE
#define LANDLOCK_ACCESS_FS_TRUNCATE (1ULL << 14)
#endif
#ifndef LANDLOCK_ACCESS_NET_BIND_TCP
#define LANDLOCK_ACCESS_NET_BIND_TCP (1ULL << 0)
#define LANDLOCK_ACCESS_NET_CONNECT_TCP (1ULL << 1)
#endif

namespace
{
constexpr int kRuleNetPort = 2; // LANDLOCK_RULE_NET_PORT, version 4

// struct landlock_ruleset_attr as version 4 has it; older kernels are
// handed only its first member.
struct RulesetAttr
{
    std::uint64_t handledAccessFs;
    std::uint64_t handledAccessNet;
};

struct NetPortAttr // struct landlock_net_port_attr
{
    std::uint64_t allowedAccess;
    std::uint64_t port;
};

bool IsSet(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value;
}

// The TCP ports of the connections the desktop hands the player, which it
// makes after its file system is confined (GTK opens the display as the
// toolkit starts; the sound server is reached when a file plays): an X
// display forwarded over TCP
// ("host:display", port 6000 + display) and a sound server on another
// machine (PULSE_SERVER "tcp:host:port", or just a host; port 4713 unless
// named). Local ones are Unix sockets, which need no rule.
struct Ports
{
    std::uint64_t port[8];
    int count = 0;
    void Add(std::uint64_t value)
    {
        if (count < 8)
        {
            port[count++] = value;
        }
    }
};

bool StartsWith(const char* text, size_t length, const char* prefix)
{
    return length >= std::strlen(prefix) && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

Ports DesktopTcpPorts()
{
    Ports ports;
    if (IsSet("DISPLAY"))
    {
        const char* display = std::getenv("DISPLAY");
        const char* colon = std::strrchr(display, ':');
        const char* host =
            StartsWith(display, colon ? colon - display : 0, "tcp/") ? display + 4 : display;
        const size_t hostLength = colon && colon > host ? colon - host : 0;
        const bool local = hostLength == 0 || StartsWith(host, hostLength, "unix") || *host == '/';
        if (colon && !local)
        {
            ports.Add(6000 + std::strtoull(colon + 1, nullptr, 10));
        }
    }
    if (IsSet("PULSE_SERVER"))
    {
        // A list of servers tried in turn, each perhaps after "{machine id}".
        const char* server = std::getenv("PULSE_SERVER");
        while (*server)
        {
            const size_t length = std::strcspn(server, " ");
            const char* end = server + length;
            const char* at = server;
            if (*at == '{')
            {
                const char* close = static_cast<const char*>(std::memchr(at, '}', length));
                at = close ? close + 1 : end;
            }
            const size_t rest = end - at;
            if (rest > 0 && *at != '/' && !StartsWith(at, rest, "unix:"))
            {
                static const char* const kTcp[] = {"tcp4:", "tcp6:", "tcp:"};
                for (const char* prefix : kTcp)
                {
                    if (StartsWith(at, rest, prefix))
                    {
                        at += std::strlen(prefix);
                        break;
                    }
                }
                // "host:port", "[v6 address]:port" or just the host.
                const char* bracket = static_cast<const char*>(std::memchr(at, ']', end - at));
                const char* after = bracket ? bracket : at;
                const char* colon = static_cast<const char*>(std::memchr(after, ':', end - after));
                const bool onlyOne =
                    colon && !std::memchr(colon + 1, ':', static_cast<size_t>(end - colon - 1));
                ports.Add(onlyOne ? std::strtoull(colon + 1, nullptr, 10) : 4713);
            }
            server = *end ? end + 1 : end;
        }
    }
    return ports;
}

long CreateRuleset(const RulesetAttr* attr, size_t size, unsigned flags)
{
    return syscall(SYS_landlock_create_ruleset, attr, size, flags);
}

// Lets the ruleset allow `access` (as far as it handles it) beneath `path`;
// a path that is not there is left out.
void AllowBeneath(int ruleset, const char* path, std::uint64_t access, std::uint64_t handled)
{
    const int fd = open(path, O_PATH | O_CLOEXEC);
    if (fd < 0)
    {
        return;
    }
    landlock_path_beneath_attr beneath = {};
    beneath.allowed_access = access & handled;
    beneath.parent_fd = fd;
    syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &beneath, 0);
    close(fd);
}

bool NoNewPrivileges()
{
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0;
}
} // namespace

bool ConfineFileSystem(const ImageLoading& images)
{
    const long abi = CreateRuleset(nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    if (abi < 1)
    {
        return false; // a kernel without Landlock, or with it switched off
    }
    // Reading stays free (the chooser browses everywhere, the player plays
    // what the user can read); everything that changes the file system, and
    // starting programs, is handled and allowed only where listed below.
    std::uint64_t handled =
        LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_REMOVE_DIR |
        LANDLOCK_ACCESS_FS_REMOVE_FILE | LANDLOCK_ACCESS_FS_MAKE_CHAR |
        LANDLOCK_ACCESS_FS_MAKE_DIR | LANDLOCK_ACCESS_FS_MAKE_REG | LANDLOCK_ACCESS_FS_MAKE_SOCK |
        LANDLOCK_ACCESS_FS_MAKE_FIFO | LANDLOCK_ACCESS_FS_MAKE_BLOCK | LANDLOCK_ACCESS_FS_MAKE_SYM;
    if (abi >= 2)
    {
        handled |= LANDLOCK_ACCESS_FS_REFER; // (version 1 forbids moving files between folders)
    }
    if (abi >= 3)
    {
        handled |= LANDLOCK_ACCESS_FS_TRUNCATE;
    }
    RulesetAttr attr = {handled, 0};
    size_t attrSize = sizeof attr.handledAccessFs;
    const Ports ports = DesktopTcpPorts();
    if (abi >= 4)
    {
        // No TCP port is listened on, and only the desktop's are connected to.
        attr.handledAccessNet = LANDLOCK_ACCESS_NET_BIND_TCP | LANDLOCK_ACCESS_NET_CONNECT_TCP;
        attrSize = sizeof attr;
    }
    const int ruleset = static_cast<int>(CreateRuleset(&attr, attrSize, 0));
    if (ruleset < 0)
    {
        return false;
    }

    // Where the libraries the player uses keep what they need while it runs:
    constexpr std::uint64_t kKeepFiles =
        LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_MAKE_REG |
        LANDLOCK_ACCESS_FS_REMOVE_FILE | LANDLOCK_ACCESS_FS_TRUNCATE;
    // - devices: /dev/null, the sound and graphics devices, and the shared
    //   memory a sound server without memfd uses (/dev/shm);
    AllowBeneath(ruleset, "/dev", kKeepFiles, handled);
    // - GSettings' dconf marks its shared-memory file there when a setting
    //   changes (the settings themselves are written by dconf's own service).
    //   The first program of a login to read a setting makes the folder, and
    //   dconf says it will not work where it cannot: made here, as dconf
    //   would, where no program has yet.
    if (IsSet("XDG_RUNTIME_DIR"))
    {
        char dconf[4096];
        if (std::snprintf(dconf, sizeof dconf, "%s/dconf", std::getenv("XDG_RUNTIME_DIR")) <
            static_cast<int>(sizeof dconf))
        {
            (void)mkdir(dconf, 0700);
            AllowBeneath(ruleset, dconf, kKeepFiles, handled);
        }
    }
    // - where gdk-pixbuf hands images to glycin's loaders: the folder made
    //   for this run, which nothing reads code or settings from, and, in the
    //   one it is made in, its removal at the end;
    if (images.temporaryFolder)
    {
        AllowBeneath(ruleset, images.temporaryFolder, kKeepFiles, handled);
        AllowBeneath(ruleset, images.temporaryParent, LANDLOCK_ACCESS_FS_REMOVE_DIR, handled);
    }
    // - and the only programs it may start: glycin's loaders, in their
    //   system folder, and the dynamic loader they start through (the
    //   kernel starts an ELF program's interpreter as a program too).
    if (images.loaders)
    {
        AllowBeneath(ruleset, images.loaders, LANDLOCK_ACCESS_FS_EXECUTE, handled);
    }
    if (images.interpreter)
    {
        AllowBeneath(ruleset, images.interpreter, LANDLOCK_ACCESS_FS_EXECUTE, handled);
    }
    // Left out on purpose, as places from which code or what names it is
    // read later: the recent-files list's folder (~/.local/share also holds
    // applications/*.desktop), GTK's settings folder (~/.config/gtk-3.0 names
    // modules that every GTK program loads), GStreamer's registry cache (it
    // names the plugin files every GStreamer program loads; the player
    // brings it up to date before this). ORC's generated code then goes to
    // memory of its own instead of a file in $XDG_RUNTIME_DIR or $HOME, and
    // fontconfig leaves its cache as it is.
    if (abi >= 4)
    {
        for (int i = 0; i < ports.count; ++i)
        {
            NetPortAttr connect = {LANDLOCK_ACCESS_NET_CONNECT_TCP, ports.port[i]};
            syscall(SYS_landlock_add_rule, ruleset, kRuleNetPort, &connect, 0);
        }
    }

    const bool confined = NoNewPrivileges() && syscall(SYS_landlock_restrict_self, ruleset, 0) == 0;
    close(ruleset);
    return confined;
}

namespace
{
#if defined(__x86_64__)
constexpr std::uint32_t kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t kArch = AUDIT_ARCH_AARCH64;
#elif defined(__i386__)
constexpr std::uint32_t kArch = AUDIT_ARCH_I386;
#else
constexpr std::uint32_t kArch = 0; // not known here: no filter
#endif

sock_filter Load(std::uint32_t offset)
{
    return BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offset);
}
// The low 32 bits of argument `n` (what the kernel compares for an int).
std::uint32_t ArgLow(std::uint32_t n)
{
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    return offsetof(seccomp_data, args) + sizeof(std::uint64_t) * n;
#else
    return offsetof(seccomp_data, args) + sizeof(std::uint64_t) * n + 4;
#endif
}
sock_filter Return(std::uint32_t action)
{
    return BPF_STMT(BPF_RET | BPF_K, action);
}
} // namespace

void ConfineSystemCalls(bool startLoaders)
{
    if (kArch == 0)
    {
        return;
    }
    const bool tcp = DesktopTcpPorts().count > 0;
    constexpr std::uint32_t kRefuse = SECCOMP_RET_ERRNO | EPERM;
    constexpr std::uint32_t kAllow = SECCOMP_RET_ALLOW;
    // Each refused call, listed once, in a program that reads top to
    // bottom (a jump's two offsets count the instructions it skips when its
    // comparison holds and when it does not).
    sock_filter program[48];
    unsigned short length = 0;
    const auto add = [&](sock_filter instruction) { program[length++] = instruction; };
    const auto refuse = [&](long nr)
    {
        add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(nr), 0, 1));
        add(Return(kRefuse));
    };
    // Calls of another architecture's table (32-bit calls on x86-64) would
    // name other numbers: none are made.
    add(Load(offsetof(seccomp_data, arch)));
    add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0));
    add(Return(kRefuse));
    add(Load(offsetof(seccomp_data, nr)));
#ifdef __x86_64__
    add(BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, 0x40000000, 0, 1)); // x32's calls
    add(Return(kRefuse));
#endif
    // Starting a program. Where glycin decodes GTK's images, its loaders
    // must start: the file system rules then narrow it to them, and without
    // those (a kernel without Landlock) any program may start, since
    // without its icons GTK's file chooser aborts the player.
    if (!startLoaders)
    {
        refuse(SYS_execve);
        refuse(SYS_execveat);
    }
    // Reading or writing another process of the user's (its memory, its
    // registers). The sanitizer build's leak check stops the process with
    // ptrace at its end; that build is never shipped.
#ifndef __SANITIZE_ADDRESS__
    refuse(SYS_ptrace);
#endif
    refuse(SYS_process_vm_readv);
    refuse(SYS_process_vm_writev);
    // Emptying a file by its name: the kernel's file system rules cover it
    // only from Landlock's third version (Linux 6.2; Debian 12 has 6.1).
    // The player cuts no file; memory it shares is cut by descriptor.
    refuse(SYS_truncate);
    // io_uring makes sockets without the socket call.
    refuse(SYS_io_uring_setup);
    // Typing into the terminal the player was started from (its shell then
    // runs what is typed).
    add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_ioctl, 0, 3));
    add(Load(ArgLow(1)));
    add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, TIOCSTI, 0, 1));
    add(Return(kRefuse));
    // New sockets: Unix ones (the desktop's services) stay; internet ones
    // only as TCP, and only when the desktop's display or sound server is
    // reached over TCP (Landlock then narrows them to its ports where the
    // kernel can); packet (raw) sockets never.
    add(Load(offsetof(seccomp_data, nr)));
    add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_socket, 0, 9));
    add(Load(ArgLow(0)));
    add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AF_PACKET, 6, 0));
    add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AF_INET, 1, 0));
    add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AF_INET6, 0, 5));
    add(Load(ArgLow(1)));
    add(BPF_STMT(BPF_ALU | BPF_AND | BPF_K, 0xf)); // without SOCK_CLOEXEC and the like
    add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SOCK_STREAM, 0, 1));
    add(Return(tcp ? kAllow : kRefuse));
    add(Return(kRefuse));
    add(Return(kAllow));

    sock_fprog filter = {length, program};
    // Every thread at once; the kernel accepts a filter from a process
    // without privileges once it can gain none.
    if (NoNewPrivileges())
    {
        syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, &filter);
    }
}
