// The built player as a user starts it: a separate process, seen and closed
// through the X server.
#include "close_watchdog.h"
#include "event_loop.h"
#include "input.h"
#include "media.h"
#include "process.h"
#include "program_window.h"
#include "screen_windows.h"

#include <gtest/gtest.h>

#include <wx/gdicmn.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <signal.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

class ExecutableTest : public testing::TestWithParam<std::vector<std::string>>
{
};

TEST_P(ExecutableTest, OpensOneWindowIgnoringArgumentsAndExitsCleanlyWhenClosed)
{
    // The build's program, or an installed copy (the package check names one).
    const char* installed = std::getenv("WXVELMORA_INSTALLED_EXE");
    std::vector<std::string> argv{installed ? installed : WXVELMORA_EXE};
    for (const std::string& arg : GetParam())
    {
        argv.push_back(arg);
    }
    const std::string log = Media::Dir() + "/player-" + std::to_string(getpid()) + ".log";
    const pid_t pid = Spawn(argv, log);
    ASSERT_GT(pid, 0);

    std::vector<TopLevel> windows;
    const bool appeared = WaitFor(
        [&]
        {
            windows = ViewableTopLevels(pid);
            return !windows.empty();
        });
    RunEventLoopFor(500); // a span of real time in which a second window would show up
    windows = ViewableTopLevels(pid);
    if (!appeared || windows.size() != 1)
    {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        FAIL() << windows.size() << " windows appeared";
    }
    EXPECT_EQ(windows[0].title, "wxVelmora");

    SendDeleteWindow(windows[0].id);
    const int status = WaitForExit(pid, 10000, "the player to end after its window was closed");
    ASSERT_NE(status, -1) << "still running after its window was closed";
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    std::stringstream output;
    output << std::ifstream(log).rdbuf();
    unlink(log.c_str());
    EXPECT_EQ(output.str().find("Usage"), std::string::npos) << output.str();
    EXPECT_EQ(output.str().find("nrecognized"), std::string::npos) << output.str();
}

namespace
{
const std::vector<std::vector<std::string>> kArguments = {
    {}, {"--help"}, {"foo", "bar"}, {"-v", "--verbose"}};

std::string ArgumentsName(const testing::TestParamInfo<std::vector<std::string>>& info)
{
    static const char* const names[] = {"None", "Help", "Words", "Verbose"};
    return names[info.index];
}
} // namespace

INSTANTIATE_TEST_SUITE_P(Arguments, ExecutableTest, testing::ValuesIn(kArguments), ArgumentsName);

// A file on a share that stopped answering keeps the media engine's thread in
// open() for good. A file under a write lease of the test's blocks open() the
// same way (until the kernel's lease-break time, 45 s by default).
TEST(StuckEngine, CloseBoxEndsThePlayerAtOnce)
{
    const std::string path =
        CopyFile(Media::Tone(), Media::Dir() + "/leased-" + std::to_string(getpid()) + ".wav");
    const int lease = open(path.c_str(), O_RDWR);
    ASSERT_GE(lease, 0);
    std::signal(SIGIO, SIG_IGN); // the note that someone opens the file
    ASSERT_EQ(fcntl(lease, F_SETLEASE, F_WRLCK), 0) << std::strerror(errno);

    const pid_t pid = Spawn({WXVELMORA_EXE});
    ASSERT_GT(pid, 0);
    TopLevel player;
    ASSERT_TRUE(FindWindow(pid, "wxVelmora", player));
    ASSERT_TRUE(OpenInPlayer(pid, player, path));

    // The engine has reached open() once the kernel asks the test to give
    // the lease up.
    EXPECT_TRUE(WaitFor([&] { return fcntl(lease, F_GETLEASE) != F_WRLCK; }, 10000,
                        "the player's engine to open the leased file"));
    const auto closed = std::chrono::steady_clock::now();
    SendDeleteWindow(player.id);
    const int status = WaitForExit(pid, 3000, "the player to end after its close box");
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - closed)
                        .count();
    std::printf("[ stuck    ] close box to process end: %lld ms\n", static_cast<long long>(ms));
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    fcntl(lease, F_SETLEASE, F_UNLCK);
    close(lease);
    unlink(path.c_str());
}

// Under a real window manager (ctest's WindowManager entry starts Xfwm4 in the
// session): what the manager makes of the frame, as the user meets it.
TEST(WindowManager, FrameIsCentredFixedAndClosesThroughTheManager)
{
    if (!std::getenv("WXVELMORA_SESSION_WM"))
    {
        GTEST_SKIP() << "needs a window manager in the session";
    }
    const pid_t pid = Spawn({WXVELMORA_EXE});
    ASSERT_GT(pid, 0);
    TopLevel client;
    ASSERT_TRUE(FindWindow(pid, "wxVelmora", client));
    std::vector<long> extents; // left, right, top, bottom
    std::vector<std::string> allowed;
    ASSERT_TRUE(WaitFor(
        [&]
        {
            extents = CardinalsOf(client.id, "_NET_FRAME_EXTENTS");
            allowed = AtomsOf(client.id, "_NET_WM_ALLOWED_ACTIONS");
            return extents.size() == 4 && !allowed.empty();
        },
        10000, "the window manager to frame the window"));
    ASSERT_TRUE(FindWindow(pid, "wxVelmora", client)); // where the manager put it

    const auto offers = [&](const std::string& action)
    { return std::find(allowed.begin(), allowed.end(), action) != allowed.end(); };
    EXPECT_TRUE(offers("_NET_WM_ACTION_CLOSE"));
    EXPECT_TRUE(offers("_NET_WM_ACTION_MINIMIZE"));
    EXPECT_FALSE(offers("_NET_WM_ACTION_RESIZE"));
    EXPECT_FALSE(offers("_NET_WM_ACTION_MAXIMIZE_HORZ"));
    EXPECT_FALSE(offers("_NET_WM_ACTION_MAXIMIZE_VERT"));

    const wxRect outer(client.x - extents[0], client.y - extents[2],
                       client.width + extents[0] + extents[1],
                       client.height + extents[2] + extents[3]);
    EXPECT_EQ(outer.GetSize(), wxSize(305, 214));
    const wxSize screen = wxGetDisplaySize();
    EXPECT_NEAR(outer.x, (screen.x - 305) / 2, 1);
    EXPECT_NEAR(outer.y, (screen.y - 214) / 2, 1);
    // The label reaches x 263, the bottom slider y 177.
    EXPECT_GE(client.width, 263);
    EXPECT_GE(client.height, 177);

    AskManagerToClose(client.id);
    const int status = WaitForExit(pid, 10000, "the player to end after the manager's close");
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// In a Wayland desktop (ctest's WaylandClose entry: sway without X) the
// player's window is a Wayland window; a close sent by the compositor as soon
// as it is on screen must end the player, every time.
TEST(WaylandDesktop, CloseAsSoonAsTheWindowIsMappedEndsThePlayer)
{
    if (!std::getenv("WAYLAND_DISPLAY"))
    {
        GTEST_SKIP() << "needs a Wayland session";
    }
    // A close received arms the watchdog, which ends the player within its
    // grace whatever else happens; ten graces leave room for a machine busy
    // with other tests. A close that never arrives leaves the player running.
    const int promisedMs = static_cast<int>(10 * CloseWatchdog::kGrace.count());
    int lost = 0;
    std::vector<double> tookMs;
    for (int run = 0; run < 30; ++run)
    {
        SCOPED_TRACE("run " + std::to_string(run));
        const pid_t pid = Spawn({WXVELMORA_EXE});
        ASSERT_GT(pid, 0);
        TopLevel player;
        ASSERT_TRUE(FindWindow(pid, "wxVelmora", player));
        const auto sent = std::chrono::steady_clock::now();
        SendDeleteWindow(player.id);
        int status = 0;
        if (!WaitFor([&] { return HasEnded(pid, &status); }, promisedMs))
        {
            ++lost;
            // A second close shows whether the first one went missing.
            SendDeleteWindow(player.id);
            status = WaitForExit(pid, 5000, "the player to end after a second close");
        }
        else
        {
            tookMs.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sent)
                    .count());
        }
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    EXPECT_EQ(lost, 0) << "closes the player outlived by " << promisedMs << " ms";
    // How long the closes took is a figure, not a verdict.
    std::sort(tookMs.begin(), tookMs.end());
    if (!tookMs.empty())
    {
        std::printf("[ bench    ] close to exit: median %.0f ms, slowest %.0f ms (%zu runs)\n",
                    tookMs[tookMs.size() / 2], tookMs.back(), tookMs.size());
    }
}
