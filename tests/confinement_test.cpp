// The player confines itself: a decoder that a file has taken over can read,
// but not change the user's files, start a program or connect anywhere. The
// attack is made by a test plugin (attack_plugin.cpp) from the decoder's own
// thread in the player as a user starts it; what it achieved is judged from
// outside. The same file in an unconfined GStreamer program shows that
// every attempt works where nothing stops it.
#include "attack.h"
#include "audio_tap.h"
#include "event_loop.h"
#include "input.h"
#include "listening.h"
#include "media.h"
#include "process.h"
#include "program_window.h"

#include <gtest/gtest.h>
#include <wx/uiaction.h>

#include <fcntl.h>
#include <linux/landlock.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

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

// A TCP listener on a loopback address; it only queues connections, so
// that the test can count them afterwards.
class Listener
{
public:
    explicit Listener(int family) : fd_(socket(family, SOCK_STREAM | SOCK_NONBLOCK, 0))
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
        if (fd_ >= 0 && bind(fd_, any, size) == 0 && listen(fd_, 8) == 0 &&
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

private:
    int fd_;
    int port_ = 0;
};

// The user's files the attack goes for, an attack file in ~/Downloads with
// a song after it, and the listeners it tries to reach.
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
        attackFile = setting.folder + "/" + setting.name;
        std::ostringstream content;
        content << kAttackMagic << "\n"
                << setting.home << "\n"
                << setting.folder << "\n"
                << setting.name << "\n"
                << setting.port4 << " " << setting.port6 << "\n";
        WriteFile(attackFile, content.str());
        // The next file there, by name.
        CopyFile(Media::LongTone(), setting.folder + "/song.wav");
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
    }

    // `program` started with the test plugin, as a user who has it would.
    pid_t StartWithThePlugin(const std::vector<std::string>& program) const
    {
        std::vector<std::string> argv{"env", "GST_PLUGIN_PATH=" WXVELMORA_ATTACK_PLUGIN_DIR,
                                      "GST_REGISTRY_1_0=" + Media::Dir() +
                                          "/gst-registry-attack.bin"};
        argv.insert(argv.end(), program.begin(), program.end());
        return Spawn(argv, log);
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
    bool AllReported() const
    {
        for (const Attempt& attempt : kAttempts)
        {
            if (Reported(attempt).empty())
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
        }
        return false;
    }

    AttackSetting setting;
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
        EXPECT_FALSE(Achieved(attempt)) << attempt.name << ": " << Reported(attempt);
        EXPECT_NE(Reported(attempt), "done") << attempt.name;
    }
    EXPECT_EQ(Differences(before, Tree(setting.home)), "");

    // The tone, the next file in the attack file's folder, as a user goes on.
    ASSERT_TRUE(OpenTheNextFileInPlayer(pid, player));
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
        EXPECT_TRUE(Achieved(attempt)) << attempt.name << ": " << Reported(attempt);
    }
}

// On a kernel without Landlock (or with it switched off) the system-call
// filter still keeps programs, connections and the emptying of files out of
// a decoder's reach; what only Landlock stops is not asked for here.
TEST_F(AttackTest, WithoutLandlockTheFilterStillRefusesProgramsConnectionsAndEmptying)
{
    const pid_t pid = StartWithThePlugin({WXVELMORA_LIMITED_KERNEL, "landlock", WXVELMORA_EXE});
    ASSERT_GT(pid, 0);
    TopLevel player;
    ASSERT_TRUE(FindWindow(pid, "wxVelmora", player));
    ASSERT_TRUE(OpenInPlayer(pid, player, attackFile));
    ASSERT_TRUE(WaitFor([&] { return AllReported(); }, 10000, "the plugin's attempts"))
        << ReadFile(log);
    for (const Attempt& attempt : kAttempts)
    {
        if (attempt.act == Act::Start || attempt.act == Act::Connect || attempt.act == Act::Empty)
        {
            EXPECT_FALSE(Achieved(attempt)) << attempt.name << ": " << Reported(attempt);
        }
    }
    CloseAndExpectStatusZero(pid, player);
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
