// The player as a user meets it in a Wayland desktop without X (ctest's
// Wayland.* entries: the kit's headless sway): the real executable, seen
// through the compositor's screenshots, driven by the compositor's pointer
// and the session's keyboard, heard at the session's tap.
#include "audio_tap.h"
#include "event_loop.h"
#include "input.h"
#include "listening.h"
#include "media.h"
#include "process.h"
#include "program_window.h"
#include "screen_windows.h"
#include "screen_windows_sway.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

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

} // namespace

TEST_P(WaylandLookTest, TheWindowHasItsSizeAndEveryControlIsDrawn)
{
    if (!InSwaySession())
    {
        GTEST_SKIP() << "needs the kit's Wayland session";
    }
    const Look& look = GetParam();
    ASSERT_TRUE(Sway("output HEADLESS-1 scale " + std::to_string(look.scale)));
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
    EXPECT_EQ(player.width, 305 * look.scale);
    EXPECT_EQ(player.height, 214 * look.scale);
    for (const Control& control : kControls)
    {
        // Looked at a pixel inside the control's edge.
        const int x = player.x + (control.x + 1) * look.scale;
        const int y = player.y + (control.y + 1) * look.scale;
        const int width = (control.width - 2) * look.scale;
        const int height = (control.height - 2) * look.scale;
        EXPECT_GT(DistinctColours(x, y, width, height), 2) << control.name << " is not drawn";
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
// and the compositor's close ends the player with 0.
TEST(WaylandDesktop, FilesChosenByKeysAreSeenAndHeardAtTheSlidersValue)
{
    if (!InSwaySession())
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
    MovePointerTo(player.x + 204 + 15, player.y + 11 + 40);
    ClickPointer();
    TypeOnTheSessionKeyboard("key Home Page_Down Page_Down Page_Down Page_Down Page_Down");
    EXPECT_NEAR(LevelSoon(tap), 0.81 * 0.5, 0.03) << "the slider at 50";
    TypeOnTheSessionKeyboard("key End");
    EXPECT_NEAR(LevelSoon(tap), 0.81, 0.05) << "the slider at 100";

    const int status = CloseAndWaitForExit(pid, player);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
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
