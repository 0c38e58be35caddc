// The player as a screen reader and a keyboard-only user meet it: what its
// accessibility tree says of every control, read from outside through the
// session's accessibility bus, and the whole way from "öffnen" to the
// volume without a mouse. ctest's ScreenReader entry gives the session the
// bus and a window manager.
#include "audio_tap.h"
#include "listening.h"
#include "media.h"
#include "player_fixture.h"
#include "program_window.h"
#include "real_chooser.h"
#include "screen_reader.h"
#include "screen_reader_table.h"
#include "screen_windows.h"

#include <atspi/atspi.h>
#include <wx/uiaction.h>

#include <limits>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>

namespace
{
bool SessionHas(const char* setting)
{
    return std::getenv(setting) != nullptr;
}

// The role AT-SPI reports for each control of the shared table, in its
// order, by number: AT-SPI's role names change between its releases ("push
// button" became "button").
const AtspiRole kRoles[] = {
    ATSPI_ROLE_PUSH_BUTTON, ATSPI_ROLE_PUSH_BUTTON, ATSPI_ROLE_PUSH_BUTTON, ATSPI_ROLE_PUSH_BUTTON,
    ATSPI_ROLE_PUSH_BUTTON, ATSPI_ROLE_LABEL,       ATSPI_ROLE_LABEL,       ATSPI_ROLE_LABEL,
    ATSPI_ROLE_SLIDER,      ATSPI_ROLE_SLIDER,      ATSPI_ROLE_PANEL,
};
static_assert(std::size(kRoles) == std::size(kReadControls), "a role for every control");
} // namespace

TEST(ScreenReader, ReadsARoleAndANameForEveryControl)
{
    if (!SessionHas("WXVELMORA_SESSION_A11Y"))
    {
        GTEST_SKIP() << "needs the accessibility bus in the session";
    }
    const pid_t pid = Spawn({WXVELMORA_EXE});
    ASSERT_GT(pid, 0);
    TopLevel window;
    EXPECT_TRUE(FindWindow(pid, "wxVelmora", window));
    // The program joins the bus on its own time; its tree is read once its
    // controls are in it.
    std::vector<AccessibleNode> tree;
    EXPECT_TRUE(WaitFor(
        [&]
        {
            tree = AccessibleTree(pid);
            return tree.size() > 12;
        },
        10000, "the player's controls on the accessibility bus"));
    for (const AccessibleNode& node : tree)
    {
        std::printf("[ a11y     ] %-12s \"%s\" (%d, %d) %dx%d \"%s\"\n", node.roleName.c_str(),
                    node.name.c_str(), node.x, node.y, node.width, node.height,
                    node.description.c_str());
    }

    const AccessibleNode* panel = nullptr;
    for (const AccessibleNode& node : tree)
    {
        // The one that fills the client area; a title bar GTK draws is a
        // panel too.
        if (node.role == ATSPI_ROLE_PANEL &&
            (!panel || node.width * node.height > panel->width * panel->height))
        {
            panel = &node;
        }
    }
    ASSERT_NE(panel, nullptr) << "the panel is not in the tree";
    for (size_t i = 0; i < std::size(kReadControls); ++i)
    {
        const ReadControl& control = kReadControls[i];
        SCOPED_TRACE(testing::Message() << "role " << kRoles[i] << " \"" << control.name << "\"");
        const AccessibleNode* found = nullptr;
        for (const AccessibleNode& node : tree)
        {
            if (node.role == kRoles[i] && node.name == control.name)
            {
                found = &node;
            }
        }
        ASSERT_NE(found, nullptr) << "not in the tree";
        // Where GTK draws the title bar, the window's coordinates start at
        // its shadow's edge, and the client area lies below the title bar:
        // each control is where it is laid out in the client area, that is,
        // from the panel that fills it.
        EXPECT_EQ(wxPoint(found->x - panel->x, found->y - panel->y), wxPoint(control.x, control.y));
        if (control.description)
        {
            EXPECT_EQ(found->description, control.description);
        }
    }
    // Nothing a user reaches is read out as a bare role. (GTK's title bar
    // keeps an empty subtitle that it never shows: no place on screen.)
    for (const AccessibleNode& node : tree)
    {
        const bool shown = node.x != std::numeric_limits<int>::min();
        if (shown && (node.role == ATSPI_ROLE_PUSH_BUTTON || node.role == ATSPI_ROLE_SLIDER ||
                      node.role == ATSPI_ROLE_LABEL))
        {
            EXPECT_FALSE(node.name.empty())
                << node.roleName << " at (" << node.x << ", " << node.y << ") has no name";
        }
    }

    const int status = CloseAndWaitForExit(pid, window);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// Keys go to the window the window manager gave the focus to, as for anyone
// without a mouse.
class KeyboardTest : public ListenedPlayerTest
{
protected:
    void SetUp() override
    {
        if (!SessionHas("WXVELMORA_SESSION_WM"))
        {
            GTEST_SKIP() << "needs a window manager in the session";
        }
        ListenedPlayerTest::SetUp();
        ASSERT_TRUE(WaitFor([&] { return wxWindow::FindFocus() == open; }, 10000,
                            "the focus on \"\xC3\xB6"
                            "ffnen\" when the window opens"));
    }
};

TEST_F(KeyboardTest, TabAndShiftTabGoThroughTheControlsInTheWindowsOrder)
{
    const std::vector<wxWindow*> order{open, stop, start, volume, pause, horizontal, fifth};
    for (size_t i = 1; i <= order.size(); ++i)
    {
        FocusMovesTo(order[i % order.size()], WXK_TAB);
    }
    for (size_t i = order.size(); i-- > 0;)
    {
        FocusMovesTo(order[i], WXK_TAB, wxMOD_SHIFT);
    }
}

TEST_F(KeyboardTest, SpaceOpensTheChooserATypedPathPlaysAndEndAndHomeSetTheVolume)
{
    const std::string song =
        CopyFile(Media::Tone(), std::string(std::getenv("HOME")) + "/Lied.wav");
    RealChooser chooser(
        [&](RealChooser::Hand& hand)
        {
            hand.KeyboardOnly();
            hand.Key('l', wxMOD_CONTROL);
            hand.Type(song);
            hand.Key(WXK_RETURN);
        });
    PressKey(WXK_SPACE);
    ASSERT_TRUE(chooser.WaitFinished());
    EXPECT_EQ(fileLabel->GetLabelText().utf8_string(), song);
    ASSERT_TRUE(WaitForState(wxMEDIASTATE_PLAYING)) << "the typed file does not play";

    TabToTheVolumeThenEndAndHome();
}

namespace
{
// Whether process `pid` answers the accessibility bus with an object of
// `role` named `name` (any name when empty) in its tree.
bool InTree(pid_t pid, AtspiRole role, const std::string& name = "")
{
    for (const AccessibleNode& node : AccessibleTree(pid))
    {
        if (node.role == role && (name.empty() || node.name == name))
        {
            return true;
        }
    }
    return false;
}

const std::string kOpen = "\xC3\xB6"
                          "ffnen";
const std::string kVolume = "Lautst\xC3\xA4rke";
} // namespace

// An assistive tool presses the controls through their actions and sets the
// volume through its value, as screen readers and voice control do (on
// Wayland it is all they have): the player, and the chooser "öffnen" shows,
// go on answering the bus the whole time. A row selected in the chooser's
// list and its Open action play that file; Pause, stop and start by theirs
// are heard; Cancel by its action chooses nothing new.
TEST(ScreenReader, ControlsPressedThroughTheirActionsLeaveThePlayerAndItsChooserReadable)
{
    if (!SessionHas("WXVELMORA_SESSION_A11Y"))
    {
        GTEST_SKIP() << "needs the accessibility bus in the session";
    }
    AudioTap tap;
    ExpectRecording(tap);
    const std::string folder = std::string(std::getenv("HOME")) + "/Musik";
    const std::string song = folder + "/Lied.wav";
    std::filesystem::create_directories(folder);
    CopyFile(Media::LongTone(), song);
    // The first row, where the chooser may put its selection itself.
    CopyFile(Media::Tone(), folder + "/Anfang.wav");
    // Started in the song's folder, which the chooser shows first.
    const pid_t pid = Spawn({"env", "-C", folder, WXVELMORA_EXE});
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitFor([&] { return InTree(pid, ATSPI_ROLE_PUSH_BUTTON, kOpen); }, 10000,
                        "\"\xC3\xB6"
                        "ffnen\" on the accessibility bus"));

    ASSERT_TRUE(DoAccessibleAction(pid, ATSPI_ROLE_PUSH_BUTTON, kOpen));
    ASSERT_TRUE(WaitFor([&] { return InTree(pid, ATSPI_ROLE_TABLE_CELL, "Lied.wav"); }, 10000,
                        "the chooser's row of the song in the player's tree"));
    EXPECT_TRUE(InTree(pid, ATSPI_ROLE_FILE_CHOOSER));
    EXPECT_TRUE(InTree(pid, ATSPI_ROLE_PUSH_BUTTON, "Cancel"));
    ASSERT_TRUE(SelectAccessibleRow(pid, ATSPI_ROLE_TABLE, "", "Lied.wav"));
    ASSERT_TRUE(DoAccessibleAction(pid, ATSPI_ROLE_PUSH_BUTTON, "Open"));
    ASSERT_TRUE(WaitFor([&] { return InTree(pid, ATSPI_ROLE_LABEL, song); }, 10000,
                        "the song's path in the player's label"));
    EXPECT_FALSE(InTree(pid, ATSPI_ROLE_FILE_CHOOSER));

    // Top is silent, bottom full.
    ASSERT_TRUE(SetAccessibleValue(pid, ATSPI_ROLE_SLIDER, kVolume, 100));
    EXPECT_TRUE(
        WaitFor([&] { return PeakSoon(tap, 0, 200) > 0.7; }, 5000, "the song at full volume"));
    ASSERT_TRUE(SetAccessibleValue(pid, ATSPI_ROLE_SLIDER, kVolume, 0));
    EXPECT_TRUE(WaitFor([&] { return PeakSoon(tap, 0, 200) < 0.01; }, 5000, "the song silent"));
    ASSERT_TRUE(SetAccessibleValue(pid, ATSPI_ROLE_SLIDER, kVolume, 100));
    const struct
    {
        const char* button;
        bool heard;
    } presses[] = {
        {"Pause", false}, {"start", true}, {"stop", false}, {"start", true}, {"stop", false}};
    for (const auto& press : presses)
    {
        SCOPED_TRACE(press.button);
        ASSERT_TRUE(DoAccessibleAction(pid, ATSPI_ROLE_PUSH_BUTTON, press.button));
        EXPECT_TRUE(WaitFor([&] { return (PeakSoon(tap, 0, 200) > 0.5) == press.heard; }, 5000,
                            press.heard ? "the song" : "silence"));
        EXPECT_TRUE(InTree(pid, ATSPI_ROLE_PUSH_BUTTON, kOpen)) << "the player stopped answering";
    }

    // The chooser again, in the song's folder: Cancel by its action.
    ASSERT_TRUE(DoAccessibleAction(pid, ATSPI_ROLE_PUSH_BUTTON, kOpen));
    ASSERT_TRUE(WaitFor([&] { return InTree(pid, ATSPI_ROLE_TABLE_CELL, "Lied.wav"); }, 10000,
                        "the chooser again"));
    ASSERT_TRUE(DoAccessibleAction(pid, ATSPI_ROLE_PUSH_BUTTON, "Cancel"));
    ASSERT_TRUE(WaitFor(
        [&]
        {
            return !InTree(pid, ATSPI_ROLE_FILE_CHOOSER) &&
                   InTree(pid, ATSPI_ROLE_PUSH_BUTTON, kOpen);
        },
        10000, "the chooser gone, the player still answering"));
    // As after a click on Cancel: the file chosen last, played again.
    EXPECT_TRUE(InTree(pid, ATSPI_ROLE_LABEL, song));
    EXPECT_TRUE(WaitFor([&] { return PeakSoon(tap, 0, 200) > 0.5; }, 5000, "the song again"));

    TopLevel window;
    ASSERT_TRUE(FindTopLevel(pid, "wxVelmora", &window));
    SendDeleteWindow(window.id);
    const int status = WaitForExit(pid, 10000, "the player to end after its window was closed");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}
