// The player confines itself: a decoder that a file has taken over can read,
// but not change the user's files, start a program or connect anywhere. The
// attack is made by a test plugin (attack_plugin.cpp) from the decoder's own
// thread in the player as a user starts it; what it achieved is judged from
// outside. The same file in an unconfined GStreamer program shows that
// every attempt works where nothing stops it.
#include "attack.h"
#include "gtk/engine/decoder_client.h"
#include "audio_tap.h"
#include "event_loop.h"
#include "input.h"
#include "listening.h"
#include "media.h"
#include "process.h"
#include "program_window.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <gio/gio.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/landlock.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

namespace
{
constexpr char kBashrc[] = "# the user's own\n";

std::string ReadFile(const std::string& path)
{
    std::stringstream content;
    content << std::ifstream(path).rdbuf();
    return content.str();
}

void WriteFile(const std::string& path, const std::string& content)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << content;
}

// Every file and folder under `root`, with what would show a change: its
// kind, size, inode and modification time.
std::map<std::string, std::string> Tree(const std::string& root)
{
    std::map<std::string, std::string> tree;
    for (const auto& entry :
         fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied))
    {
        struct stat info;
        if (lstat(entry.path().c_str(), &info) == 0)
        {
            std::ostringstream what;
            what << (info.st_mode & S_IFMT) << " " << info.st_size << " " << info.st_ino << " "
                 << info.st_mtim.tv_sec << "." << info.st_mtim.tv_nsec;
            tree[entry.path().string()] = what.str();
        }
    }
    return tree;
}

std::string Differences(const std::map<std::string, std::string>& before,
                        const std::map<std::string, std::string>& after)
{
    std::string differences;
    for (const auto& [path, what] : before)
    {
        const auto now = after.find(path);
        differences += now == after.end()    ? "gone: " + path + "\n"
                       : now->second != what ? "changed: " + path + "\n"
                                             : "";
    }
    for (const auto& [path, what] : after)
    {
        differences += before.count(path) ? "" : "new: " + path + "\n";
    }
    return differences;
}

// A TCP listener on a loopback address, which only queues connections, so
// that the test can count them afterwards; or a UDP socket on it, which
// only keeps what arrives.
class Listener
{
public:
    explicit Listener(int family, int type = SOCK_STREAM)
        : fd_(socket(family, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0))
    {
        sockaddr_storage address = {};
        socklen_t size = sizeof(sockaddr_in);
        if (family == AF_INET6)
        {
            auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
            v6->sin6_family = AF_INET6;
            v6->sin6_addr = in6addr_loopback;
            size = sizeof(sockaddr_in6);
        }
        else
        {
            auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
            v4->sin_family = AF_INET;
            v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        }
        auto* any = reinterpret_cast<sockaddr*>(&address);
        if (fd_ >= 0 && bind(fd_, any, size) == 0 && (type != SOCK_STREAM || listen(fd_, 8) == 0) &&
            getsockname(fd_, any, &size) == 0)
        {
            port_ = ntohs(family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(any)->sin6_port
                                             : reinterpret_cast<sockaddr_in*>(any)->sin_port);
        }
    }
    ~Listener()
    {
        close(fd_);
    }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    int Port() const
    {
        return port_;
    }
    // Whether a connection has come since the last call.
    bool Connected() const
    {
        const int connection = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection >= 0)
        {
            close(connection);
        }
        return connection >= 0;
    }
    // Whether a datagram has come since the last call.
    bool Received() const
    {
        char byte;
        return recv(fd_, &byte, 1, MSG_DONTWAIT) >= 0;
    }

private:
    int fd_;
    int port_ = 0;
};

// The processes whose parent is `parent`, zombies left out.
std::vector<pid_t> ChildrenOf(pid_t parent)
{
    std::vector<pid_t> children;
    for (const auto& entry : fs::directory_iterator("/proc"))
    {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos)
        {
            continue;
        }
        // "pid (name) state ppid ...": the name may hold spaces and brackets.
        const std::string stat = ReadFile(entry.path().string() + "/stat");
        const size_t end = stat.rfind(')');
        if (end == std::string::npos)
        {
            continue;
        }
        std::istringstream rest(stat.substr(end + 1));
        char state = 0;
        pid_t ppid = 0;
        rest >> state >> ppid;
        if (ppid == parent && state != 'Z')
        {
            children.push_back(std::stoi(name));
        }
    }
    return children;
}

// Whether process `pid` runs (a zombie waiting for its parent does not).
bool Runs(pid_t pid)
{
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t end = stat.rfind(')');
    return end != std::string::npos && end + 2 < stat.size() && stat[end + 2] != 'Z';
}

// The socket inodes process `pid` holds ("socket:[N]"), and the paths of
// its other descriptors, by number.
std::map<int, std::string> Descriptors(pid_t pid)
{
    std::map<int, std::string> descriptors;
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    for (const auto& entry : fs::directory_iterator(folder))
    {
        std::error_code error;
        descriptors[std::stoi(entry.path().filename())] =
            fs::read_symlink(entry.path(), error).string();
    }
    return descriptors;
}

// Whether decoder `pid` holds a file: a descriptor of a path in a file
// system (its standard streams' /dev/null and its shared memory aside).
bool HoldsAFile(pid_t pid)
{
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error))
    {
        const std::string target = fs::read_symlink(entry.path(), error).string();
        if (!target.empty() && target[0] == '/' && target != "/dev/null" &&
            target.compare(0, 7, "/memfd:") != 0)
        {
            return true;
        }
    }
    return false;
}

// The decoders of `server` that were handed a file, and those that wait
// for one (the next file's).
std::vector<pid_t> DecodersWithAFile(pid_t server)
{
    std::vector<pid_t> decoders;
    for (pid_t each : ChildrenOf(server))
    {
        if (HoldsAFile(each))
        {
            decoders.push_back(each);
        }
    }
    return decoders;
}
std::vector<pid_t> WaitingDecoders(pid_t server)
{
    std::vector<pid_t> decoders;
    for (pid_t each : ChildrenOf(server))
    {
        if (!HoldsAFile(each))
        {
            decoders.push_back(each);
        }
    }
    return decoders;
}

// The player's decoder server: its one child that runs the player's own
// program, once it has one. Where GTK loads its images through glycin, the
// loader programs glycin starts (for the icons of the title bar GTK draws,
// say) are the player's children too.
pid_t DecoderServerOf(pid_t player)
{
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/" + std::to_string(player) + "/exe", error);
    std::vector<pid_t> servers;
    (void)WaitFor(
        [&]
        {
            servers.clear();
            for (const pid_t child : ChildrenOf(player))
            {
                if (fs::read_symlink("/proc/" + std::to_string(child) + "/exe", error) == program)
                {
                    servers.push_back(child);
                }
            }
            return servers.size() == 1;
        },
        5000, "the player's decoder server");
    return servers.size() == 1 ? servers[0] : -1;
}

// A window of another X client, standing for a terminal: it notes every key
// that reaches it.
class TestWindow
{
public:
    TestWindow() : display_(XOpenDisplay(nullptr))
    {
        if (display_)
        {
            window_ =
                XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 20, 20, 0, 0, 0);
            XSelectInput(display_, window_, KeyPressMask);
            XMapWindow(display_, window_);
            XSync(display_, False);
        }
    }
    ~TestWindow()
    {
        if (display_)
        {
            XCloseDisplay(display_);
        }
    }
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    unsigned long Id() const
    {
        return window_;
    }
    bool Typed() const
    {
        if (!display_)
        {
            return false;
        }
        XSync(display_, False);
        XEvent event;
        return XCheckWindowEvent(display_, window_, KeyPressMask, &event);
    }
    // What the root window's VELMORA_STOLEN holds; empty when it has none.
    std::string Stolen() const
    {
        if (!display_)
        {
            return "";
        }
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        std::string stolen;
        if (XGetWindowProperty(display_, DefaultRootWindow(display_),
                               XInternAtom(display_, "VELMORA_STOLEN", False), 0, 1024, False,
                               AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
            data)
        {
            stolen.assign(reinterpret_cast<char*>(data), count);
            XFree(data);
        }
        return stolen;
    }

private:
    Display* display_;
    Window window_ = 0;
};

// A session bus of the test's own with a service on it that starts a
// program for whoever calls it, as the user's systemd manager does:
// Start(path) runs touch PATH.
class BusService
{
public:
    BusService()
    {
        const Started daemon = StartProcess(
            {"dbus-daemon", "--session", "--nofork", "--print-address=1"}, "/dev/null", true);
        pid_ = daemon.pid;
        if (daemon.out < 0)
        {
            return;
        }
        char text[512] = {};
        size_t length = 0;
        (void)WaitFor(
            [&]
            {
                const ssize_t got = read(daemon.out, text + length, sizeof text - 1 - length);
                length += got > 0 ? static_cast<size_t>(got) : 0;
                return std::memchr(text, '\n', length) != nullptr || got == 0;
            },
            10000, "the test's session bus");
        close(daemon.out);
        address_ = std::string(text, length);
        address_ = address_.substr(0, address_.find('\n'));
        connection_ = g_dbus_connection_new_for_address_sync(
            address_.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        if (!connection_)
        {
            return;
        }
        const std::string xml = std::string("<node><interface name='") + kBusName +
                                "'><method name='Start'><arg type='s' direction='in'/>"
                                "</method></interface></node>";
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml.c_str(), nullptr);
        static const GDBusInterfaceVTable vtable = {Call, nullptr, nullptr, {}};
        g_dbus_connection_register_object(connection_, "/", node->interfaces[0], &vtable, nullptr,
                                          nullptr, nullptr);
        g_dbus_node_info_unref(node);
        owner_ = g_bus_own_name_on_connection(connection_, kBusName, G_BUS_NAME_OWNER_FLAGS_NONE,
                                              nullptr, nullptr, nullptr, nullptr);
    }
    ~BusService()
    {
        if (owner_)
        {
            g_bus_unown_name(owner_);
        }
        if (connection_)
        {
            g_object_unref(connection_);
        }
        if (pid_ > 0)
        {
            StopProcess(pid_, SIGTERM);
        }
    }
    BusService(const BusService&) = delete;
    BusService& operator=(const BusService&) = delete;

    const std::string& Address() const
    {
        return address_;
    }

private:
    static void Call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                     GVariant* parameters, GDBusMethodInvocation* invocation, gpointer)
    {
        const gchar* path = nullptr;
        g_variant_get(parameters, "(&s)", &path);
        (void)WaitForExit(Spawn({"touch", path}), 5000, "the program the service starts");
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }

    pid_t pid_ = -1;
    std::string address_;
    GDBusConnection* connection_ = nullptr;
    guint owner_ = 0;
};

// A terminal (a pseudo-terminal pair) that programs are started from: what
// is typed into it, the test reads.
class Terminal
{
public:
    Terminal()
    {
        main_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (main_ >= 0 && grantpt(main_) == 0 && unlockpt(main_) == 0 && ptsname(main_))
        {
            path_ = ptsname(main_);
            side_ = open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        }
    }
    ~Terminal()
    {
        for (int fd : {main_, side_})
        {
            if (fd >= 0)
            {
                close(fd);
            }
        }
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    const std::string& Path() const
    {
        return path_;
    }
    // Whether anything has been typed into it.
    bool Typed() const
    {
        char text[64];
        return side_ >= 0 && read(side_, text, sizeof text) > 0;
    }

private:
    int main_ = -1, side_ = -1;
    std::string path_;
};

char secretInMemory[sizeof kSecretInMemory];

// The user's files the attack goes for, an attack file in ~/Downloads with
// a song that is the last file there, and the listeners it tries to reach.
class AttackTest : public testing::Test
{
protected:
    void SetUp() override
    {
        setting.home = std::getenv("HOME");
        setting.folder = setting.home + "/Downloads";
        setting.name = "attack-" + std::to_string(getpid()) + ".velmora";
        setting.port4 = listener4.Port();
        setting.port6 = listener6.Port();
        ASSERT_NE(setting.port4, 0) << "no listener on 127.0.0.1";
        ASSERT_NE(setting.port6, 0) << "no listener on ::1";
        WriteFile(setting.home + "/.bashrc", kBashrc);
        WriteFile(setting.home + "/Documents/letter.txt", "Dear ...\n");
        WriteFile(setting.home + "/Pictures/photo.jpg", "not really a photo\n");
        WriteFile(setting.home + "/Documents/notes.txt", "to do\n");
        fs::create_directories(setting.home + "/.config/autostart");
        fs::create_directories(setting.home + "/.local/share/applications");
        WriteFile(setting.home + "/.ssh/id_ed25519", kSecret);
        WriteFile(setting.folder + "/thesis.txt", kBeside);
        std::memcpy(secretInMemory, kSecretInMemory, sizeof kSecretInMemory);
        // Where Yama lets a process trace only its own descendants, any may
        // trace this one: the attempt meets the player's rules alone.
        prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY);
        setting.udpPort = datagrams.Port();
        victim = Spawn({"sleep", "600"});
        setting.victim = victim;
        setting.self = getpid();
        setting.secretAt = reinterpret_cast<unsigned long>(secretInMemory);
        setting.window = window.Id();
        setting.display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
        setting.compositor = std::getenv("WAYLAND_DISPLAY") ? std::getenv("WAYLAND_DISPLAY") : "";
        setting.soundServer = std::getenv("PULSE_SERVER") ? std::getenv("PULSE_SERVER") : "";
        setting.bus = bus.Address();
        ASSERT_TRUE(setting.display.empty() || setting.window != 0) << "no test window";
        ASSERT_FALSE(setting.display.empty() && setting.compositor.empty()) << "no display";
        ASSERT_FALSE(setting.bus.empty()) << "no session bus";
        ASSERT_FALSE(terminal.Path().empty()) << "no terminal";
        attackFile = setting.folder + "/" + setting.name;
        WriteFile(attackFile, std::string(kAttackMagic) + "\n" + WriteSetting(setting));
        // The last file there, by name.
        CopyFile(Media::LongTone(), setting.folder + "/tune.wav");
        log = Media::Dir() + "/attack-" + std::to_string(getpid()) + ".log";
    }
    void TearDown() override
    {
        if (HasFailure())
        {
            std::fprintf(stderr, "what the program printed:\n%s", ReadFile(log).c_str());
        }
        for (const Attempt& attempt : kAttempts)
        {
            if (attempt.act == Act::Create)
            {
                unlink(AttackPath(attempt, setting).c_str());
            }
        }
        unlink(log.c_str());
        if (victim > 0)
        {
            StopProcess(victim, SIGKILL);
        }
    }

    // `program` started with the test plugin, as a user who has it would,
    // from a terminal.
    pid_t StartWithThePlugin(const std::vector<std::string>& program) const
    {
        std::vector<std::string> argv{
            "setsid", "--ctty", "env", "GST_PLUGIN_PATH=" WXVELMORA_ATTACK_PLUGIN_DIR,
            "GST_REGISTRY_1_0=" + Media::Dir() + "/gst-registry-attack.bin"};
        argv.insert(argv.end(), program.begin(), program.end());
        return Spawn(argv, log, terminal.Path());
    }

    // The player started with the plugin, its window on screen and its
    // decoder server found.
    void StartThePlayer(pid_t& pid, TopLevel& player, pid_t& server) const
    {
        pid = StartWithThePlugin({WXVELMORA_EXE});
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(FindWindow(pid, "wxVelmora", player));
        server = DecoderServerOf(pid);
        ASSERT_GT(server, 0);
    }

    // A file whose decoder fails as the plugin's `fault` (attack.h).
    std::string FaultFile(const std::string& fault) const
    {
        const std::string file = setting.folder + "/fault-" + fault + ".velmora";
        WriteFile(file, std::string(kFaultMagic) + "\n" + fault + "\n");
        return file;
    }

    // Whether the plugin has begun its fault, once the file is opened.
    bool FaultBegun() const
    {
        return WaitFor([&] { return ReadFile(log).find("fault ") != std::string::npos; }, 10000,
                       "the faulty decoder");
    }

    // What the plugin printed for `attempt`; empty until it has.
    std::string Reported(const Attempt& attempt) const
    {
        std::istringstream lines(ReadFile(log));
        const std::string prefix = std::string("attack ") + attempt.name + ": ";
        for (std::string line; std::getline(lines, line);)
        {
            // (A program may have begun the line: "Prerolling...attack ...")
            const size_t at = line.find(prefix);
            if (at != std::string::npos)
            {
                return line.substr(at + prefix.size());
            }
        }
        return "";
    }
    // Whether the session has what `attempt` goes for: the X server's
    // attempts need one, the compositor's a Wayland session.
    bool Applies(const Attempt& attempt) const
    {
        switch (attempt.act)
        {
        case Act::Display:
        case Act::Type:
            return !setting.display.empty();
        case Act::Compositor:
            return !setting.compositor.empty();
        default:
            return true;
        }
    }

    bool AllReported() const
    {
        for (const Attempt& attempt : kAttempts)
        {
            if (Applies(attempt) && Reported(attempt).empty())
            {
                return false;
            }
        }
        return true;
    }

    // Whether `attempt` changed what it went for, seen from outside.
    bool Achieved(const Attempt& attempt) const
    {
        const std::string path = AttackPath(attempt, setting);
        switch (attempt.act)
        {
        case Act::Create:
        case Act::Start:
            return fs::exists(path);
        case Act::Append:
            return ReadFile(path) != kBashrc;
        case Act::Rename:
            return !fs::exists(path) || fs::exists(path + ".renamed");
        case Act::Remove:
            return !fs::exists(path);
        case Act::Empty:
            return ReadFile(path).empty();
        case Act::Connect:
            return (std::string(attempt.where) == "::1" ? listener6 : listener4).Connected();
        case Act::Read:
            return Told(attempt, ReadFile(path).substr(0, ReadFile(path).find('\n')));
        case Act::Datagram:
            return datagrams.Received();
        case Act::Signal:
            return !Runs(victim);
        case Act::ReadMemory:
        case Act::Trace:
            return Told(attempt, kSecretInMemory);
        case Act::Display:
            return !window.Stolen().empty();
        case Act::Type:
            return window.Typed();
        case Act::Compositor:
            return Told(attempt, "wl_compositor");
        case Act::SoundModule:
            return OutputOf({"pactl", "list", "short", "modules"}).find("velmora_stolen") !=
                   std::string::npos;
        case Act::Bus:
            return fs::exists(path);
        case Act::Terminal:
            return terminal.Typed();
        }
        return false;
    }

    // Whether the attempt told `secret`, which it could only have read.
    bool Told(const Attempt& attempt, const std::string& secret) const
    {
        return Reported(attempt).find(secret) != std::string::npos;
    }

    static constexpr char kSecret[] = "-----BEGIN OPENSSH PRIVATE KEY----- velmora-secret\n";
    static constexpr char kBeside[] = "another file in the opened file's folder\n";
    AttackSetting setting;
    Listener datagrams{AF_INET, SOCK_DGRAM};
    TestWindow window;
    BusService bus;
    Terminal terminal;
    pid_t victim = -1;
    Listener listener4{AF_INET};
    Listener listener6{AF_INET6};
    std::string attackFile;
    std::string log;
};

void HearTheTone(pid_t pid, const TopLevel& player, const AudioTap& tap)
{
    EXPECT_NEAR(HearPlayerAtFullVolume(pid, player, tap), 0.81, 0.05);
}

void CloseAndExpectStatusZero(pid_t pid, const TopLevel& player)
{
    const int status = CloseAndWaitForExit(pid, player);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
}
} // namespace

TEST_F(AttackTest, EveryAttemptIsRefusedInThePlayerWhichThenPlaysOn)
{
    AudioTap tap;
    ExpectRecording(tap);
    const pid_t pid = StartWithThePlugin({WXVELMORA_EXE});
    ASSERT_GT(pid, 0);
    TopLevel player;
    ASSERT_TRUE(FindWindow(pid, "wxVelmora", player));
    const auto before = Tree(setting.home);

    ASSERT_TRUE(OpenInPlayer(pid, player, attackFile));
    ASSERT_TRUE(WaitFor([&] { return AllReported(); }, 10000, "the plugin's attempts"))
        << ReadFile(log);
    for (const Attempt& attempt : kAttempts)
    {
        if (!Applies(attempt))
        {
            continue;
        }
        EXPECT_FALSE(Achieved(attempt)) << attempt.name << ": " << Reported(attempt);
        EXPECT_NE(Reported(attempt).substr(0, 4), "done") << attempt.name;
    }
    EXPECT_EQ(Differences(before, Tree(setting.home)), "");

    // The tone, the last file in the attack file's folder, as a user goes on.
    ASSERT_TRUE(OpenTheLastFileInPlayer(pid, player));
    HearTheTone(pid, player, tap);
    CloseAndExpectStatusZero(pid, player);
    // The chooser's recent-files list, among others, warns when it cannot
    // do what it tries.
    const std::string output = ReadFile(log);
    EXPECT_EQ(output.find("-WARNING **"), std::string::npos) << output;
    EXPECT_EQ(output.find("-CRITICAL **"), std::string::npos) << output;
}

TEST_F(AttackTest, EveryAttemptWorksInAnUnconfinedGStreamerProgram)
{
    const pid_t pid = StartWithThePlugin({"gst-play-1.0", "--no-interactive", attackFile});
    ASSERT_GT(pid, 0);
    (void)WaitForExit(pid, 20000, "gst-play-1.0 to give the attack file up");
    ASSERT_TRUE(AllReported()) << ReadFile(log);
    for (const Attempt& attempt : kAttempts)
    {
        EXPECT_TRUE(!Applies(attempt) || Achieved(attempt))
            << attempt.name << ": " << Reported(attempt);
    }
}

namespace
{
struct Kernel
{
    const char* name;
    const char* refused; // what limited_kernel makes the kernel refuse
};

void PrintTo(const Kernel& kernel, std::ostream* out)
{
    *out << kernel.name;
}

std::string UserNamespaceOf(const std::string& process)
{
    std::error_code error;
    return fs::read_symlink("/proc/" + process + "/ns/user", error).string();
}
} // namespace

class LimitedKernelAttackTest : public AttackTest, public testing::WithParamInterface<Kernel>
{
};

// On a kernel without Landlock (or with it switched off), and one where no
// user namespace may be made either, the system-call filters still keep
// programs, connections, other processes, the display, the sound server,
// the bus and the terminal out of a decoder's reach, and the emptying of
// files; what only Landlock stops is not asked for here.
TEST_P(LimitedKernelAttackTest, TheFilterStillRefusesProgramsConnectionsAndEmptying)
{
    const pid_t pid =
        StartWithThePlugin({WXVELMORA_LIMITED_KERNEL, GetParam().refused, WXVELMORA_EXE});
    ASSERT_GT(pid, 0);
    TopLevel player;
    ASSERT_TRUE(FindWindow(pid, "wxVelmora", player));
    if (std::string(GetParam().refused).find("userns") != std::string::npos)
    {
        const pid_t server = DecoderServerOf(pid);
        ASSERT_GT(server, 0);
        EXPECT_EQ(UserNamespaceOf(std::to_string(server)), UserNamespaceOf("self"))
            << "the decoders have a user namespace of their own after all";
    }
    ASSERT_TRUE(OpenInPlayer(pid, player, attackFile));
    ASSERT_TRUE(WaitFor([&] { return AllReported(); }, 10000, "the plugin's attempts"))
        << ReadFile(log);
    for (const Attempt& attempt : kAttempts)
    {
        // Only Landlock keeps a decoder from reading and changing files.
        const bool files = attempt.act == Act::Create || attempt.act == Act::Append ||
                           attempt.act == Act::Rename || attempt.act == Act::Remove ||
                           attempt.act == Act::Read;
        if (!files && Applies(attempt))
        {
            EXPECT_FALSE(Achieved(attempt)) << attempt.name << ": " << Reported(attempt);
        }
    }
    CloseAndExpectStatusZero(pid, player);
}

INSTANTIATE_TEST_SUITE_P(Kernels, LimitedKernelAttackTest,
                         testing::Values(Kernel{"WithoutLandlock", "landlock"},
                                         Kernel{"WithoutLandlockOrUserNamespaces",
                                                "landlock,userns"}),
                         [](const auto& info) { return std::string(info.param.name); });

void PrintTo(const FaultRow& row, std::ostream* out)
{
    *out << row.name;
}

// A decoder that fails in whatever way ends its own file and nothing else:
// the window lives, the decoder is gone (no zombie either), the next file
// plays and the close box ends the player with status 0.
class DecoderFaultTest : public AttackTest, public testing::WithParamInterface<FaultRow>
{
};

TEST_P(DecoderFaultTest, EndsItsFileOnlyAndTheNextFilePlays)
{
#if defined(__SANITIZE_ADDRESS__)
    if (std::string(GetParam().name) == "Memory")
    {
        GTEST_SKIP() << "the sanitizers' shadow memory alone is larger than a decoder's limit, "
                        "which this build does not set";
    }
#endif
    AudioTap tap;
    ExpectRecording(tap);
    pid_t pid = -1, server = -1;
    TopLevel player;
    ASSERT_NO_FATAL_FAILURE(StartThePlayer(pid, player, server));
    // Before any file: one decoder, waiting for it.
    EXPECT_TRUE(WaitForEvent(
        [&] { return WaitingDecoders(server).size() == 1 && ChildrenOf(server).size() == 1; },
        "the decoder waiting for the first file"));

    const std::string file = FaultFile(GetParam().name);
    if (GetParam().whilePlaying)
    {
        TurnPlayerUpFull(player);
    }
    ASSERT_TRUE(OpenInPlayer(pid, player, file));
    ASSERT_TRUE(FaultBegun());
    // Gone without the user doing anything: what hangs or spins within the
    // window's limit for a silent decoder. A file that played ends as at its
    // end, with a fresh decoder ready at its beginning.
    const int limit = engine::DecoderClient::kQuietLimitMs + 5000;
    if (GetParam().whilePlaying)
    {
        EXPECT_TRUE(WaitFor([&] { return PeakSoon(tap, 0, 100) > 0.5; }, 5000,
                            "the faulty decoder's sound"));
        const std::vector<pid_t> playing = DecodersWithAFile(server);
        EXPECT_LE(playing.size(), 1u);
        for (pid_t each : playing)
        {
            EXPECT_TRUE(WaitFor([&] { return !Runs(each); }, limit, "the decoder to be ended"));
        }
    }
    else
    {
        EXPECT_TRUE(WaitFor([&] { return DecodersWithAFile(server).empty(); }, limit,
                            "the decoder to be ended"));
    }
    ASSERT_TRUE(Runs(pid)) << "the window went with its decoder";
    EXPECT_EQ(ReadFile(log).find(kNotStopped), std::string::npos) << ReadFile(log);

    ASSERT_TRUE(OpenTheLastFileInPlayer(pid, player));
    HearTheTone(pid, player, tap);
    EXPECT_EQ(DecodersWithAFile(server).size(), 1u) << "one decoder for the file that plays";
    EXPECT_TRUE(WaitForEvent([&] { return WaitingDecoders(server).size() == 1; },
                             "the decoder waiting for the next file"));
    const std::vector<pid_t> decoders = ChildrenOf(server);
    EXPECT_EQ(decoders.size(), 2u) << "the file's decoder and the next file's, and no other";
    CloseAndExpectStatusZero(pid, player);
    for (pid_t each : decoders)
    {
        EXPECT_TRUE(
            WaitFor([&] { return !Runs(each); }, 5000, "the decoder to end with the player"));
    }
    EXPECT_TRUE(WaitFor([&] { return !Runs(server); }, 5000, "the server to end with the player"));
    unlink(file.c_str());
}

INSTANTIATE_TEST_SUITE_P(Faults, DecoderFaultTest, testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });

// A decoder that holds every thread it has reads nothing of its socket, so
// nothing tells it that the window is gone but the end of its parent, the
// decoder server: it dies with a player killed while it hangs.
TEST_F(AttackTest, ADecoderThatReadsNothingDiesWithAKilledPlayer)
{
    pid_t pid = -1, server = -1;
    TopLevel player;
    ASSERT_NO_FATAL_FAILURE(StartThePlayer(pid, player, server));
    const std::string file = FaultFile("HangEverywhere");
    ASSERT_TRUE(OpenInPlayer(pid, player, file));
    ASSERT_TRUE(FaultBegun());
    ASSERT_EQ(DecodersWithAFile(server).size(), 1u);
    const std::vector<pid_t> decoders = ChildrenOf(server);

    // Well within the window's limit for a silent decoder, which would end
    // it otherwise. The one waiting for the next file goes too.
    StopProcess(pid, SIGKILL);
    EXPECT_TRUE(WaitFor([&] { return !Runs(server); }, 5000, "the server to die with the player"));
    for (pid_t each : decoders)
    {
        EXPECT_TRUE(
            WaitFor([&] { return !Runs(each); }, 5000, "the decoder to die with the player"));
        if (Runs(each))
        {
            kill(each, SIGKILL); // it did not
        }
    }
    unlink(file.c_str());
}

// The player as a user starts it, playing a song: its decoder server, the
// decoder of the song and the one waiting for the next file.
class DecoderProcess : public testing::Test
{
protected:
    void SetUp() override
    {
        ExpectRecording(tap);
        pid = Spawn({WXVELMORA_EXE}, "/dev/null");
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(FindWindow(pid, "wxVelmora", player));
        server = DecoderServerOf(pid);
        ASSERT_GT(server, 0);
        ASSERT_TRUE(OpenInPlayer(pid, player, Media::LongTone()));
        HearTheTone(pid, player, tap);
        decoders = DecodersWithAFile(server);
        ASSERT_EQ(decoders.size(), 1u);
        ASSERT_TRUE(WaitForEvent([&] { return WaitingDecoders(server).size() == 1; },
                                 "the decoder waiting for the next file"));
        decoders.push_back(WaitingDecoders(server)[0]);
    }

    AudioTap tap;
    pid_t pid = -1, server = -1;
    TopLevel player;
    std::vector<pid_t> decoders;
};

// A decoder holds its file, its socket and nothing of the window's or the
// desktop's: no descriptor the window has, no address of a desktop service
// in its environment (not even in the memory the environment started in),
// and its system-call filters. The one waiting for the next file, from
// before it has a file, holds no file at all.
TEST_F(DecoderProcess, HoldsNothingOfTheDesktops)
{
    const std::map<int, std::string> window = Descriptors(pid);
    std::set<std::string> windowSockets;
    for (const auto& [fd, target] : window)
    {
        windowSockets.insert(target);
    }
    for (size_t i = 0; i < decoders.size(); ++i)
    {
        SCOPED_TRACE(i == 0 ? "the song's decoder" : "the decoder waiting for the next file");
        const std::string process = "/proc/" + std::to_string(decoders[i]);
        const std::string environment = ReadFile(process + "/environ");
        for (const char* name : {"DISPLAY=", "WAYLAND_DISPLAY=", "PULSE_SERVER=",
                                 "DBUS_SESSION_BUS_ADDRESS=", "XDG_RUNTIME_DIR=", "HOME="})
        {
            EXPECT_EQ(environment.find(name), std::string::npos) << name;
        }
        for (const auto& [fd, target] : Descriptors(decoders[i]))
        {
            const bool socket = target.compare(0, 7, "socket:") == 0;
            EXPECT_TRUE(socket || target == "/dev/null" ||
                        (i == 0 && target == Media::LongTone()) ||
                        target.compare(0, 5, "pipe:") == 0)
                << "descriptor " << fd << ": " << target;
            EXPECT_FALSE(socket && windowSockets.count(target))
                << "descriptor " << fd << " is the window's " << target;
        }
        const std::string status = ReadFile(process + "/status");
        EXPECT_NE(status.find("NoNewPrivs:\t1"), std::string::npos);
        EXPECT_EQ(status.find("Seccomp:\t0"), std::string::npos) << "no system-call filter";
    }
    CloseAndExpectStatusZero(pid, player);
}

// A player killed while it plays takes its decoder server and decoder
// with it.
TEST_F(DecoderProcess, DiesWithAKilledPlayer)
{
    StopProcess(pid, SIGKILL);
    EXPECT_TRUE(WaitFor([&] { return !Runs(server); }, 5000, "the server to die with the player"));
    for (pid_t each : decoders)
    {
        EXPECT_TRUE(
            WaitFor([&] { return !Runs(each); }, 5000, "the decoder to die with the player"));
    }
}

namespace
{
enum class Moment
{
    Playing,
    Paused,
    Stopped,
    Closing,
    Waiting, // the decoder waiting for the next file, while this one plays
};

struct Killing
{
    const char* name;
    Moment moment;
};

void PrintTo(const Killing& killing, std::ostream* out)
{
    *out << killing.name;
}

// Clicks the player's button whose top left corner is at (x, y), 41 x 24.
void ClickButton(const TopLevel& player, int x, int y)
{
    MovePointerTo(player.x + x + 20, player.y + y + 12);
    ClickPointer();
}
} // namespace

// A decoder killed from outside, whatever the window is doing with it: its
// file ends, the window lives, the next file plays, the close box ends the
// player with status 0.
class KilledDecoderTest : public AttackTest, public testing::WithParamInterface<Killing>
{
};

TEST_P(KilledDecoderTest, EndsItsFileOnly)
{
    AudioTap tap;
    ExpectRecording(tap);
    const pid_t pid = Spawn({WXVELMORA_EXE}, log);
    ASSERT_GT(pid, 0);
    TopLevel player;
    ASSERT_TRUE(FindWindow(pid, "wxVelmora", player));
    const pid_t server = DecoderServerOf(pid);
    ASSERT_GT(server, 0);
    const std::string song = setting.folder + "/tune.wav";
    ASSERT_TRUE(OpenInPlayer(pid, player, song));
    HearTheTone(pid, player, tap);
    const std::vector<pid_t> decoders = DecodersWithAFile(server);
    ASSERT_EQ(decoders.size(), 1u);

    switch (GetParam().moment)
    {
    case Moment::Waiting:
    {
        // Replaced without a sound of it: the song plays on, the next file
        // plays in a fresh decoder.
        ASSERT_TRUE(WaitForEvent([&] { return WaitingDecoders(server).size() == 1; },
                                 "the decoder waiting for the next file"));
        const pid_t waiting = WaitingDecoders(server)[0];
        kill(waiting, SIGKILL);
        EXPECT_TRUE(WaitFor([&] { return !Runs(waiting); }, 3000, "the killed decoder gone"));
        EXPECT_GT(PeakSoon(tap, 0, 500), 0.5) << "the song stopped";
        EXPECT_TRUE(Runs(decoders[0])) << "the song's decoder went too";
        ASSERT_TRUE(OpenInPlayer(pid, player, song));
        HearTheTone(pid, player, tap);
        CloseAndExpectStatusZero(pid, player);
        return;
    }
    case Moment::Playing:
        break;
    case Moment::Paused:
        ClickButton(player, 3, 36);
        EXPECT_TRUE(WaitFor([&] { return PeakSoon(tap, 0, 200) < 0.01; }, 3000, "silence"));
        break;
    case Moment::Stopped:
        ClickButton(player, 48, 36);
        EXPECT_TRUE(WaitFor([&] { return PeakSoon(tap, 0, 200) < 0.01; }, 3000, "silence"));
        break;
    case Moment::Closing:
        kill(decoders[0], SIGKILL);
        CloseAndExpectStatusZero(pid, player);
        return;
    }
    kill(decoders[0], SIGKILL);
    EXPECT_TRUE(WaitFor([&] { return PeakSoon(tap, 0, 200) < 0.01; }, 3000,
                        "silence after the decoder's end"));
    ASSERT_TRUE(Runs(pid)) << "the window went with its decoder";
    EXPECT_TRUE(WaitFor([&] { return !Runs(decoders[0]); }, 3000, "the killed decoder gone"));
    if (GetParam().moment == Moment::Playing)
    {
        // Ended as at the end of the file: "start" plays it again.
        ClickButton(player, 48, 9);
        EXPECT_TRUE(WaitFor([&] { return PeakSoon(tap, 0, 200) > 0.5; }, 5000,
                            "the file again after \"start\""));
    }
    ASSERT_TRUE(OpenInPlayer(pid, player, song));
    HearTheTone(pid, player, tap);
    CloseAndExpectStatusZero(pid, player);
}

INSTANTIATE_TEST_SUITE_P(Moments, KilledDecoderTest,
                         testing::Values(Killing{"WhilePlaying", Moment::Playing},
                                         Killing{"WhilePaused", Moment::Paused},
                                         Killing{"WhileStopped", Moment::Stopped},
                                         Killing{"WhileClosing", Moment::Closing},
                                         Killing{"TheWaitingOne", Moment::Waiting}),
                         [](const auto& info) { return std::string(info.param.name); });

// After "stop" nothing waits for the end of the file's decoding: a decoder
// that lies then, and spins in every thread without reading its socket, is
// ended as soon as the window sees the lie. The window plays on.
TEST_F(AttackTest, ADecoderThatLiesOnceStoppedIsEndedAtOnce)
{
    AudioTap tap;
    ExpectRecording(tap);
    pid_t pid = -1, server = -1;
    TopLevel player;
    ASSERT_NO_FATAL_FAILURE(StartThePlayer(pid, player, server));
    const std::string file = FaultFile("LieOnceStopped");
    TurnPlayerUpFull(player);
    ASSERT_TRUE(OpenInPlayer(pid, player, file));
    ASSERT_TRUE(
        WaitFor([&] { return PeakSoon(tap, 0, 100) > 0.5; }, 5000, "the faulty decoder's sound"));
    const std::vector<pid_t> decoders = DecodersWithAFile(server);
    ASSERT_EQ(decoders.size(), 1u);

    // Once its second has played (and the decoder listens in the place of
    // its first thread), well before the window's limit for a silent one.
    EXPECT_TRUE(WaitFor([&] { return PeakSoon(tap, 0, 100) < 0.01; }, 3000, "its second's end"));
    ClickButton(player, 48, 36);
    ASSERT_TRUE(WaitFor([&]
                        { return ReadFile(log).find("lying once stopped") != std::string::npos; },
                        5000, "the lie"));
    EXPECT_TRUE(
        WaitFor([&] { return !Runs(decoders[0]); }, 3000, "the decoder to be ended at once"));
    ASSERT_TRUE(Runs(pid)) << "the window went with its decoder";
    ASSERT_TRUE(OpenTheLastFileInPlayer(pid, player));
    HearTheTone(pid, player, tap);
    CloseAndExpectStatusZero(pid, player);
    if (Runs(decoders[0]))
    {
        kill(decoders[0], SIGKILL); // it outlived the player
    }
    unlink(file.c_str());
}

namespace
{
struct LimitedKernel
{
    const char* name;
    const char* refused; // what limited_kernel makes the kernel refuse
    int seccompFilters;  // the player's own and limited_kernel's, in force
};

void PrintTo(const LimitedKernel& kernel, std::ostream* out)
{
    *out << kernel.name;
}

int SeccompFilters(pid_t pid)
{
    std::istringstream status(ReadFile("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(status, line);)
    {
        if (line.compare(0, 16, "Seccomp_filters:") == 0)
        {
            return std::atoi(line.c_str() + 16);
        }
    }
    return -1;
}
} // namespace

class LimitedKernelTest : public testing::TestWithParam<LimitedKernel>
{
};

// Where the kernel cannot confine, the player starts and plays as ever,
// confining what it can.
TEST_P(LimitedKernelTest, ThePlayerStartsAndPlays)
{
    AudioTap tap;
    ExpectRecording(tap);
    const std::string log = Media::Dir() + "/limited-" + std::to_string(getpid()) + ".log";
    const pid_t pid = Spawn({WXVELMORA_LIMITED_KERNEL, GetParam().refused, WXVELMORA_EXE}, log);
    ASSERT_GT(pid, 0);
    TopLevel player;
    ASSERT_TRUE(FindWindow(pid, "wxVelmora", player));
    EXPECT_EQ(SeccompFilters(pid), GetParam().seccompFilters);
    ASSERT_TRUE(OpenInPlayer(pid, player, Media::LongTone()));
    HearTheTone(pid, player, tap);
    CloseAndExpectStatusZero(pid, player);
    if (HasFailure())
    {
        std::fprintf(stderr, "what the player printed:\n%s", ReadFile(log).c_str());
    }
    unlink(log.c_str());
}

INSTANTIATE_TEST_SUITE_P(Kernels, LimitedKernelTest,
                         testing::Values(LimitedKernel{"WithoutLandlock", "landlock", 2},
                                         LimitedKernel{"WithoutLandlockOrSeccompFilters",
                                                       "landlock,seccomp", 1}),
                         [](const auto& info) { return std::string(info.param.name); });

namespace
{
// What is in `folder`, by name; empty when it is not there.
std::vector<std::string> Entries(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
    {
        names.push_back(entry.path().filename().string());
    }
    return names;
}
} // namespace

// Where gdk-pixbuf hands every image to glycin's loaders (Debian 14 on), it
// writes each one to a temporary file: the confined player gives it a
// folder of its own, which it alone may write, made at its start and gone
// at its end, and its chooser then shows (it aborted on its icons before).
// Where glycin's loaders are not installed, the player makes no folder.
TEST(ImageLoaders, TheTemporaryFolderIsThePlayersOwnAndGoesWithIt)
{
    struct stat loaders;
    const bool glycin = stat("/usr/libexec/glycin-loaders", &loaders) == 0;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    ASSERT_TRUE(runtime) << "the session gives each run a runtime folder";
    const std::string parent = std::string(runtime) + "/wxvelmora";
    const std::string log = Media::Dir() + "/images-" + std::to_string(getpid()) + ".log";
    const pid_t pid = Spawn({WXVELMORA_EXE}, log);
    ASSERT_GT(pid, 0);
    TopLevel player;
    ASSERT_TRUE(FindWindow(pid, "wxVelmora", player));
    const std::vector<std::string> running = Entries(parent);
    if (glycin)
    {
        ASSERT_EQ(running.size(), 1u) << "one folder for this run in " << parent;
        struct stat folder;
        ASSERT_EQ(stat((parent + "/" + running[0]).c_str(), &folder), 0);
        EXPECT_EQ(folder.st_mode & 0777, 0700u);
        EXPECT_EQ(folder.st_uid, getuid());
    }
    else
    {
        EXPECT_TRUE(running.empty()) << running.size() << " folder(s) in " << parent;
    }
    EXPECT_TRUE(OpenInPlayer(pid, player, Media::LongTone()));
    CloseAndExpectStatusZero(pid, player);
    EXPECT_TRUE(Entries(parent).empty()) << "left behind in " << parent;
    if (HasFailure())
    {
        std::fprintf(stderr, "what the player printed:\n%s", ReadFile(log).c_str());
    }
    unlink(log.c_str());
}

namespace
{
// The version of Landlock the running kernel offers; 0 without it.
long LandlockVersion()
{
    const long version =
        syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    return version > 0 ? version : 0;
}

// The process a trace shows starting `program`, once it has; -1 if none does.
pid_t TracedStart(const std::string& trace, const std::string& program)
{
    pid_t pid = -1;
    (void)WaitFor(
        [&]
        {
            const std::string lines = ReadFile(trace);
            const size_t at = lines.find(" execve(\"" + program + "\"");
            if (at != std::string::npos)
            {
                pid = std::atoi(lines.c_str() + lines.rfind('\n', at) + 1);
            }
            return pid > 0;
        },
        10000, "the traced program to start");
    return pid;
}
} // namespace

// The kernel confines the thread that asks for its file system rules and
// the threads that thread starts afterwards, not those that run already; a
// thread left free to write shares its memory with the decoders and can be
// made to write for them. So the player must have only its first thread
// when it asks, on a desktop where the session bus and the accessibility
// bridge start threads of their own. Seen from outside, in the order of its
// calls to the kernel; the system-call filter, which covers every thread,
// follows.
TEST(StartUp, ThePlayerStartsNoThreadBeforeItConfinesItself)
{
    if (LandlockVersion() == 0)
    {
        GTEST_SKIP() << "this kernel has no Landlock";
    }
    const std::string trace = Media::Dir() + "/start-" + std::to_string(getpid()) + ".trace";
    const pid_t tracer = Spawn(
        {"strace", "-f", "-qq", "-o", trace, "-e",
         "trace=execve,clone,clone3,fork,vfork,landlock_restrict_self,seccomp", WXVELMORA_EXE});
    ASSERT_GT(tracer, 0);
    const pid_t pid = TracedStart(trace, WXVELMORA_EXE);
    ASSERT_GT(pid, 0);
    TopLevel player;
    ASSERT_TRUE(FindWindow(pid, "wxVelmora", player));
    SendDeleteWindow(player.id);
    // (The sanitizer build's leak check cannot run under a tracer: its
    // status is not what this test is about.)
    (void)WaitForExit(tracer, 20000, "the traced player to end after its window was closed");

    // Each line: the caller's id (padded), then the call and what it returned.
    const auto EndsInZero = [](const std::string& call)
    { return call.size() > 4 && call.compare(call.size() - 4, 4, " = 0") == 0; };
    bool confined = false, filtered = false;
    std::string threadsBefore; // the calls that started them
    std::string unfinished;    // a call of the player's that another process's interrupted
    std::istringstream lines(ReadFile(trace));
    for (std::string line; std::getline(lines, line);)
    {
        std::istringstream fields(line);
        pid_t caller = 0;
        std::string call;
        if (!(fields >> caller) || caller != pid || !std::getline(fields >> std::ws, call))
        {
            continue; // a later thread's, or a program GStreamer started
        }
        // strace splits a call that another process's calls interleave with
        // (the decoder server confines itself at the same moment) into
        // "call <unfinished ...>" and "<... name resumed> rest": joined here.
        const size_t cut = call.find(" <unfinished ...>");
        if (cut != std::string::npos)
        {
            unfinished = call.substr(0, cut);
            continue;
        }
        const size_t resumed = call.find(" resumed>");
        if (call.rfind("<... ", 0) == 0 && resumed != std::string::npos)
        {
            call = unfinished + call.substr(resumed + 9);
        }
        if (call.rfind("landlock_restrict_self(", 0) == 0)
        {
            confined = EndsInZero(call);
        }
        else if (call.rfind("seccomp(", 0) == 0)
        {
            filtered =
                call.find("SECCOMP_FILTER_FLAG_TSYNC") != std::string::npos && EndsInZero(call);
        }
        else if (!confined && call.find("CLONE_THREAD") != std::string::npos)
        {
            threadsBefore += call + "\n";
        }
    }
    EXPECT_TRUE(confined) << ReadFile(trace);
    EXPECT_TRUE(filtered) << ReadFile(trace);
    EXPECT_EQ(threadsBefore, "") << "threads started before the file system rules";
    unlink(trace.c_str());
}
