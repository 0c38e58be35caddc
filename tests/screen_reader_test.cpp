// The player as a screen reader and a keyboard-only user meet it: what its
// accessibility tree says of every control, read from outside through the
// session's accessibility bus, and the whole way from "öffnen" to the
// volume without a mouse. ctest's ScreenReader entry gives the session the
// bus and a window manager.
#include "player_fixture.h"
#include "real_chooser.h"
#include "screen_reader.h"
#include "screen_reader_table.h"
#include "screen_windows.h"

#include <atspi/atspi.h>
#include <wx/uiaction.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>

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
