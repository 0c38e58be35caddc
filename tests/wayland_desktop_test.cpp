// The player as a user meets it in a Wayland desktop without X (ctest's
// Wayland.* entries: the kit's headless sway, which draws the window's
// frame; its Mutter.* entries: GNOME's mutter, where GTK draws the title
// bar): the real executable, seen through the compositor's screenshots,
// driven by the compositor's pointer and the session's keyboard, heard at
// the session's tap.
#include "audio_tap.h"
#include "event_loop.h"
#include "input.h"
#include "listening.h"
#include "media.h"
#include "process.h"
#include "program_window.h"
#include "screen_windows.h"
#include "screen_reader.h"
#include "screen_windows_mutter.h"
#include "screen_windows_sway.h"

#include <atspi/atspi.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include <ostream>
#include <string>
#include <vector>

namespace
{
struct Control
{
    const char* name;
    int x, y, width, height; // in the window's client area, as laid out
};

// Every control of the window, where the window lays it out.
constexpr Control kControls[] = {
    {"öffnen", 3, 9, 41, 24},       {"start", 48, 9, 41, 24},
    {"Pause", 3, 36, 41, 24},       {"stop", 48, 36, 41, 24},
    {"media area", 98, 11, 95, 76}, {"volume slider", 204, 11, 31, 79},
    {"file label", 2, 99, 261, 54}, {"position slider", 9, 156, 249, 21},
};

struct Look
{
    const char* name;
    const char* theme; // GTK_THEME, or empty for the default
    int scale;         // of the compositor's output
};

void PrintTo(const Look& look, std::ostream* out)
{
    *out << look.name;
}

class WaylandLookTest : public testing::TestWithParam<Look>
{
};

bool InAWaylandDesktop()
{
    return InSwaySession() || InMutterSession();
}

} // namespace

TEST_P(WaylandLookTest, TheWindowHasItsSizeAndEveryControlIsDrawn)
{
    if (!InAWaylandDesktop())
    {
        GTEST_SKIP() << "needs the kit's Wayland session";
    }
    const Look& look = GetParam();
    if (InSwaySession())
    {
        ASSERT_TRUE(Sway("output HEADLESS-1 scale " + std::to_string(look.scale)));
    }
    else
    {
        // mutter's scale is the session's, set as it starts.
        ASSERT_EQ(std::atoi(std::getenv("WXVELMORA_MUTTER_SCALE")), look.scale)
            << "this look needs a session at its scale";
    }
    std::vector<std::string> command = {"env"};
    if (*look.theme)
    {
        command.push_back(std::string("GTK_THEME=") + look.theme);
    }
    command.push_back(WXVELMORA_EXE);
    const pid_t pid = Spawn(command);
    ASSERT_GT(pid, 0);
    TopLevel player;
    ASSERT_TRUE(FindWindow(pid, "wxVelmora", player));
    // On screen the size the frame asks for, with the title bar where GTK
    // draws it, and room for every control below that.
    EXPECT_EQ(player.width, 305 * look.scale);
    EXPECT_EQ(player.height + player.titleBarHeight, 214 * look.scale);
    EXPECT_GE(player.height, 177 * look.scale) << "the controls reach 177 down";
    for (const Control& control : kControls)
    {
        // Looked at a pixel inside the control's edge.
        const int x = player.x + (control.x + 1) * look.scale;
        const int y = player.y + (control.y + 1) * look.scale;
        const int width = (control.width - 2) * look.scale;
        const int height = (control.height - 2) * look.scale;
        EXPECT_GT(DistinctColours(x, y, width, height), 2) << control.name << " is not drawn";
    }
    if (InMutterSession())
    {
        // The boxes of the title bar GTK draws, as the session's screen
        // reader finds them: the window closes, has no size but its own,
        // and minimizes where the desktop's layout of title bars has that
        // box (GNOME's own has only the close box, which GTK 3.24.52 takes).
        std::vector<std::string> boxes;
        EXPECT_TRUE(WaitFor(
            [&]
            {
                boxes.clear();
                for (const AccessibleNode& node : AccessibleTree(pid))
                {
                    if (node.role == ATSPI_ROLE_PUSH_BUTTON &&
                        (node.name == "Minimize" || node.name == "Maximize" ||
                         node.name == "Close"))
                    {
                        boxes.push_back(node.name);
                    }
                }
                return !boxes.empty();
            },
            10000, "the title bar on the accessibility bus"));
        EXPECT_TRUE(boxes == std::vector<std::string>{"Close"} ||
                    boxes == (std::vector<std::string>{"Minimize", "Close"}))
            << testing::PrintToString(boxes);
    }
    // Black where no video is, inside the area's frame.
    const std::vector<unsigned long> middle =
        Grab(player.x + (98 + 40) * look.scale, player.y + (11 + 30) * look.scale, 10, 10);
    EXPECT_EQ(std::vector<unsigned long>(100, 0), middle) << "the media area is not black";

    const int status = CloseAndWaitForExit(pid, player);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
}

INSTANTIATE_TEST_SUITE_P(WaylandLook, WaylandLookTest,
                         testing::Values(Look{"Default", "", 1}, Look{"Dark", "Adwaita:dark", 1},
                                         Look{"Scale2", "", 2}),
                         [](const testing::TestParamInfo<Look>& info)
                         { return std::string(info.param.name); });

// A user opens a video with the keyboard and sees it, then a song, and sets
// its loudness with the slider: what plays is heard at the slider's value,
// and the close (sway's, or the close box GTK draws) ends the player with 0.
TEST(WaylandDesktop, FilesChosenByKeysAreSeenAndHeardAtTheSlidersValue)
{
    if (!InAWaylandDesktop())
    {
        GTEST_SKIP() << "needs the kit's Wayland session";
    }
    AudioTap tap;
    ASSERT_TRUE(tap.Running());
    const pid_t pid = Spawn({WXVELMORA_EXE});
    ASSERT_GT(pid, 0);
    TopLevel player, chooser;
    ASSERT_TRUE(FindWindow(pid, "wxVelmora", player));

    // "öffnen" has the focus when the window opens.
    TypeOnTheSessionKeyboard("key space");
    ASSERT_TRUE(FindWindow(pid, "Choose a file", chooser));
    ASSERT_TRUE(PasteAndConfirm(pid, chooser, Media::Video()));
    const int x = player.x + 98 + 2, y = player.y + 11 + 2;
    EXPECT_TRUE(WaitFor([&] { return DistinctColours(x, y, 95 - 4, 76 - 4) > 4; }, 4000,
                        "the video's picture in the media area"));

    // The focus is back on "öffnen" once the chooser has gone.
    TypeOnTheSessionKeyboard("key space");
    ASSERT_TRUE(FindWindow(pid, "Choose a file", chooser));
    ASSERT_TRUE(PasteAndConfirm(pid, chooser, Media::LongTone()));
    // The slider stands at 0.
    EXPECT_LT(PeakSoon(tap, 1000), 0.01) << "heard with the slider at 0";
    // Clicked, it takes the keys, and End turns it full. A click that did
    // not reach it leaves End unheard (seen once on mutter, in the
    // sanitizers' build beside the whole suite): it is clicked again then.
    EXPECT_NEAR(HearPlayerAtFullVolume(pid, player, tap), 0.81, 0.05) << "the slider at 100";
    TypeOnTheSessionKeyboard("key Home Page_Down Page_Down Page_Down Page_Down Page_Down");
    EXPECT_NEAR(LevelSoon(tap), 0.81 * 0.5, 0.03) << "the slider at 50";

    const int status = CloseAndWaitForExit(pid, player);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
}

// Started on a desktop as a fresh login leaves it (on mutter with the
// accessibility bus, GSettings on dconf, whose folder in the runtime folder
// no program has made yet), the player says nothing on standard error.
TEST(WaylandDesktop, StartsWithoutAWordOnStandardError)
{
    if (!InAWaylandDesktop())
    {
        GTEST_SKIP() << "needs the kit's Wayland session";
    }
    const std::string runtime = std::getenv("XDG_RUNTIME_DIR");
    ASSERT_EQ(std::system(("rm -rf " + runtime + "/dconf").c_str()), 0);
    const std::string log = runtime + "/player.log";
    const pid_t pid = Spawn({"env", "-u", "GSETTINGS_BACKEND", WXVELMORA_EXE}, log);
    ASSERT_GT(pid, 0);
    TopLevel player;
    ASSERT_TRUE(FindWindow(pid, "wxVelmora", player));
    const int status = CloseAndWaitForExit(pid, player);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
    std::ifstream file(log);
    std::string output((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Where GTK's images are loaded by glycin's loader programs, glycin
    // says once that they run without its own sandbox: they run under the
    // player's confinement, in which glycin's cannot start. That line, as
    // glycin words it, is the player's design; any other word is a fault.
    const std::string glycinsOwn =
        "WARNING: Glycin running without sandbox. Force disabled via environment variable.\n";
    if (access("/usr/libexec/glycin-loaders", F_OK) == 0 &&
        output.compare(0, glycinsOwn.size(), glycinsOwn) == 0)
    {
        output.erase(0, glycinsOwn.size());
    }
    EXPECT_EQ(output, "");
}

// Closed while the video's pictures are being painted, on either display
// (ctest runs it on X11 and in Wayland.Desktop): the player ends with 0.
TEST(PaintingWindow, ClosedWhileAVideoPlaysEndsWithZero)
{
    const pid_t pid = Spawn({WXVELMORA_EXE});
    ASSERT_GT(pid, 0);
    TopLevel player;
    ASSERT_TRUE(FindWindow(pid, "wxVelmora", player));
    ASSERT_TRUE(OpenInPlayer(pid, player, Media::Video()));
    const int scale = PlayerScale(player);
    const int x = player.x + (98 + 2) * scale, y = player.y + (11 + 2) * scale;
    const int width = (95 - 4) * scale, height = (76 - 4) * scale;
    const std::vector<unsigned long> first = Grab(x, y, width, height);
    EXPECT_TRUE(
        WaitFor([&] { return Grab(x, y, width, height) != first; }, 3000, "the next picture"));
    const int status = CloseAndWaitForExit(pid, player);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
}
