// The player as a screen reader and a keyboard-only user meet it: what its
// accessibility tree says of every control, read from outside through the
// session's accessibility bus, and the whole way from "öffnen" to the
// volume without a mouse. ctest's ScreenReader entry gives the session the
// bus and a window manager.
#include "player_fixture.h"
#include "real_chooser.h"
#include "screen_reader.h"
#include "screen_windows.h"

#include <atspi/atspi.h>
#include <wx/uiaction.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace
{
bool SessionHas(const char* setting)
{
    return std::getenv(setting) != nullptr;
}

struct Expected
{
    AtspiRole role;
    const char* name;
    int x, y;
    const char* description; // nullptr: not checked
};

void PrintTo(const Expected& expected, std::ostream* out)
{
    *out << "role " << expected.role << " \"" << expected.name << "\"";
}

// Roles by number: AT-SPI's role names change between its releases ("push
// button" became "button"). Positions are the controls' own in the window (the panel fills its
// client area).
const Expected kControls[] = {
    {ATSPI_ROLE_PUSH_BUTTON,
     "\xC3\xB6"
     "ffnen",
     3, 9, nullptr},
    {ATSPI_ROLE_PUSH_BUTTON, "start", 48, 9, nullptr},
    {ATSPI_ROLE_PUSH_BUTTON, "Pause", 3, 36, nullptr},
    {ATSPI_ROLE_PUSH_BUTTON, "stop", 48, 36, nullptr},
    {ATSPI_ROLE_PUSH_BUTTON, "WxButton5", 5, 62, nullptr},
    {ATSPI_ROLE_LABEL, "Datei", 2, 99, nullptr},
    {ATSPI_ROLE_LABEL, "-", 240, 4, nullptr},
    {ATSPI_ROLE_LABEL, "+", 238, 64, nullptr},
    {ATSPI_ROLE_SLIDER, "Lautst\xC3\xA4rke", 204, 11, "Oben stumm, unten volle Lautst\xC3\xA4rke"},
    {ATSPI_ROLE_SLIDER, "Schieberegler ohne Funktion", 9, 156,
     "L\xC3\xA4sst sich bewegen, \xC3\xA4ndert aber nichts"},
    {ATSPI_ROLE_PANEL, "Videobild", 98, 11, "Hier erscheint das Video der gew\xC3\xA4hlten Datei"},
};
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
    EXPECT_TRUE(WaitFor([&] { return FindTopLevel(pid, "wxVelmora", &window); }, 10000,
                        "the player window"));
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

    for (const Expected& control : kControls)
    {
        SCOPED_TRACE(testing::PrintToString(control));
        const AccessibleNode* found = nullptr;
        for (const AccessibleNode& node : tree)
        {
            if (node.role == control.role && node.name == control.name)
            {
                found = &node;
            }
        }
        ASSERT_NE(found, nullptr) << "not in the tree";
        EXPECT_EQ(wxPoint(found->x, found->y), wxPoint(control.x, control.y));
        if (control.description)
        {
            EXPECT_EQ(found->description, control.description);
        }
    }
    // Nothing a user reaches is read out as a bare role.
    for (const AccessibleNode& node : tree)
    {
        if (node.role == ATSPI_ROLE_PUSH_BUTTON || node.role == ATSPI_ROLE_SLIDER ||
            node.role == ATSPI_ROLE_LABEL)
        {
            EXPECT_FALSE(node.name.empty())
                << node.roleName << " at (" << node.x << ", " << node.y << ") has no name";
        }
    }

    SendDeleteWindow(window.id);
    const int status = WaitForExit(pid, 10000, "the player to end after its window was closed");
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
