// The window as built: every control where the user expects it, with the
// texts, styles and fonts it was given, checked against the live toolkit and
// the X server.
#include "player_fixture.h"
#include "screen_windows.h"

#include <wx/display.h>
#include <wx/uiaction.h>

#include <typeinfo>
#include <unistd.h>

namespace
{
// Checks the player window against a table of expected controls and a set of fixed facts about the
// frame, its panel and the file dialog. Each table row becomes one parameterised test, which finds
// its control by id under the fixture's frame and compares class, parent, name, label, geometry,
// style and font. The plain fixture tests cover what no single row can show: child order, Tab
// order, starting values and what the X server reports. A control added to the panel therefore
// needs a table row and a place in the id list of the panel test.
struct ExpectedControl
{
    int id;
    const char* className; // wxRTTI class name
    const char* name;
    // Compared with mnemonic markers removed; sliders and the media control skip the comparison,
    // so their rows leave it empty.
    const wchar_t* label;
    wxPoint position;
    wxSize size; // wxDefaultSize: takes the size its text needs
    long style;
    int pointSize;
};

const ExpectedControl kControls[] = {
    {1002, "wxMediaCtrl", "mediaCtrl", L"", {98, 11}, {95, 76}, 0, 8},
    {1003, "wxButton", "WxButton1", L"\u00F6ffnen", {3, 9}, {41, 24}, 0, 8},
    {1004, "wxButton", "WxButton2", L"stop", {48, 36}, {41, 24}, 0, 8},
    {1005, "wxButton", "WxButton3", L"start", {48, 9}, {41, 24}, 0, 8},
    {1006, "wxSlider", "WxSlider1", L"", {204, 11}, {31, 79}, 0x04000808, 8},
    {1008, "wxButton", "WxButton4", L"Pause", {3, 36}, {41, 24}, 0, 8},
    {1009, "wxStaticText", "WxStaticText1", L"Datei", {2, 99}, {261, 54}, 0x08000001, 8},
    {1011, "wxSlider", "WxSlider2", L"", {9, 156}, {249, 21}, 0x0804, 8},
    {1013, "wxStaticText", "WxStaticText2", L"-", {240, 4}, wxDefaultSize, 0, 16},
    {1014, "wxStaticText", "WxStaticText3", L"+", {238, 64}, wxDefaultSize, 0, 16},
    {1015, "wxButton", "WxButton5", L"WxButton5", {5, 62}, {36, 13}, 0, 8},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the struct's namespace;
// without it a failure would print the row as raw bytes.
void PrintTo(const ExpectedControl& expected, std::ostream* out)
{
    *out << expected.name;
}

class LayoutTest : public PlayerTest, public testing::WithParamInterface<ExpectedControl>
{
};

void ExpectControlFont(const wxWindow* window, int pointSize)
{
    const wxFont font = window->GetFont();
    EXPECT_EQ(font.GetPointSize(), pointSize);
    EXPECT_EQ(font.GetFaceName(), wxT("Tahoma"));
    EXPECT_EQ(font.GetStyle(), wxFONTSTYLE_NORMAL);
    EXPECT_EQ(font.GetWeight(), wxFONTWEIGHT_NORMAL);
    EXPECT_FALSE(font.GetUnderlined());
}
} // namespace

TEST_P(LayoutTest, ControlIsPlacedNamedAndStyled)
{
    const ExpectedControl& expected = GetParam();
    // The search is limited to the frame's descendants. The assertion after it ends the test on a
    // missing id, because every later check dereferences the pointer.
    wxWindow* control = wxWindow::FindWindowById(expected.id, frame);
    ASSERT_NE(control, nullptr);
    EXPECT_STREQ(wxString(control->GetClassInfo()->GetClassName()).utf8_str(), expected.className);
    EXPECT_EQ(control->GetParent(), panel);
    EXPECT_EQ(control->GetName(), wxString(expected.name));
    if (!dynamic_cast<wxSlider*>(control) && !dynamic_cast<wxMediaCtrl*>(control))
    {
        EXPECT_EQ(wxControl::RemoveMnemonics(control->GetLabel()), wxString(expected.label));
    }
    EXPECT_EQ(control->GetPosition(), expected.position);
    if (expected.size == wxDefaultSize)
    {
        // wxGTK sizes these labels to their text when they are created and
        // keeps that size when the larger font is set.
        EXPECT_GT(control->GetSize().x, 0);
        EXPECT_GT(control->GetSize().y, 0);
    }
    else
    {
        EXPECT_EQ(control->GetSize(), expected.size);
    }
    // The toolkit gives its media control a themed border of its own.
    const long toolkitBits = wxTAB_TRAVERSAL | (expected.id == 1002 ? wxBORDER_THEME : 0);
    // The toolkit bits are cleared from the actual style only, so a row that listed one of them
    // could never match. The message shows the unmasked flags.
    EXPECT_EQ(control->GetWindowStyleFlag() & ~toolkitBits, expected.style)
        << std::hex << control->GetWindowStyleFlag();
    ExpectControlFont(control, expected.pointSize);
}

// The row's name becomes the test's suffix, as in ControlIsPlacedNamedAndStyled/WxButton1, so
// names must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Player, LayoutTest, testing::ValuesIn(kControls),
                         [](const testing::TestParamInfo<ExpectedControl>& info)
                         { return std::string(info.param.name); });

TEST_F(PlayerTest, PanelFillsTheFrameAndHoldsEveryControlInCreationOrder)
{
    EXPECT_EQ(panel->GetParent(), frame.get());
    EXPECT_EQ(panel->GetName(), wxT("panel"));
    EXPECT_EQ(panel->GetWindowStyleFlag() & (wxNO_BORDER | wxTAB_TRAVERSAL),
              wxNO_BORDER | wxTAB_TRAVERSAL);
    EXPECT_EQ(panel->GetPosition(), wxPoint(0, 0));
    EXPECT_EQ(panel->GetSize(), frame->GetClientSize());
    ExpectControlFont(panel, 8);

    std::vector<int> order;
    for (wxWindow* child : panel->GetChildren())
    {
        order.push_back(child->GetId());
    }
    // Comparing the whole list also catches an extra control, which the lookup by id would miss.
    // The parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(order,
              (std::vector<int>{1002, 1003, 1004, 1005, 1006, 1008, 1009, 1011, 1013, 1014, 1015}));

    // The frame's only child window is the panel; the file dialog is a
    // top-level window of its own.
    int childWindows = 0;
    for (wxWindow* child : frame->GetChildren())
    {
        childWindows += child->IsTopLevel() ? 0 : 1;
    }
    EXPECT_EQ(childWindows, 1);
}

TEST_F(PlayerTest, TabKeyWalksTheFocusableControlsInCreationOrder)
{
    open->SetFocus();
    ASSERT_TRUE(WaitForEvent([&] { return wxWindow::FindFocus() == open; }, "the focus on open"));
    wxUIActionSimulator sim;
    sim.MouseMove(frame->GetScreenRect().GetPosition() + wxPoint(150, 150));
    std::vector<int> visited;
    // Seven controls take focus, so the seventh press wraps round to the button the walk started
    // from, 1003.
    for (int i = 0; i < 7; ++i)
    {
        // Read before the key is sent: read afterwards, it could already be the new control, and
        // the wait would then see no change.
        wxWindow* before = wxWindow::FindFocus();
        PressKey(WXK_TAB);
        EXPECT_TRUE(WaitForEvent([&] { return wxWindow::FindFocus() != before; }, "Tab's move"));
        visited.push_back(wxWindow::FindFocus() ? wxWindow::FindFocus()->GetId() : -1);
    }
    // Labels take no focus and the media control is disabled.
    EXPECT_EQ(visited, (std::vector<int>{1004, 1005, 1006, 1008, 1011, 1015, 1003}));
}

TEST_F(PlayerTest, OpenLabelShowsTheUmlaut)
{
    const wxString label = open->GetLabel();
    // Counts characters, not bytes; stopping here keeps the index below in range.
    ASSERT_EQ(label.length(), 6u) << label.utf8_str();
    EXPECT_EQ(static_cast<int>(label[0].GetValue()), 0xF6);
    // The literal is split because f is a hex digit: unsplit, the escape would run on as \xB6ff.
    EXPECT_STREQ(label.utf8_str(), "\xC3\xB6"
                                   "ffnen");
}

TEST_F(PlayerTest, FrameIsFixedSizeCentredAndTitled)
{
    EXPECT_EQ(frame->GetId(), 1);
    EXPECT_EQ(frame->GetTitle(), wxT("wxVelmora"));
    EXPECT_EQ(frame->GetName(), wxT("frame"));
    EXPECT_EQ(frame->GetWindowStyleFlag(), 0x20001C00) << std::hex << frame->GetWindowStyleFlag();
    EXPECT_FALSE(frame->GetIcon().IsOk());
    EXPECT_EQ(frame->GetSize(), wxSize(305, 214));

    const wxRect screen = wxDisplay(frame).GetGeometry();
    // Integer division rounds down: a screen 1920 wide at x 0 gives (1920 - 305) / 2 = 807. Adding
    // the screen's origin keeps this right on a display that does not start at 0.
    EXPECT_EQ(frame->GetPosition(),
              wxPoint(screen.x + (screen.width - 305) / 2, screen.y + (screen.height - 214) / 2));

    // What the window system shows: one window, where wx says it is, that
    // cannot be resized.
    std::vector<TopLevel> windows;
    // Each poll refills the list, and the checks below use its last state; the assertion
    // guarantees that windows[0] exists.
    ASSERT_TRUE(WaitFor(
        [&]
        {
            windows = ViewableTopLevels(getpid());
            return windows.size() == 1 && windows[0].fixedSize;
        }))
        << windows.size() << " windows";
    EXPECT_EQ(windows[0].title, "wxVelmora");
    // The X window's origin is compared with that of the client area, not with the frame's
    // position, which may include decorations.
    EXPECT_EQ(wxPoint(windows[0].x, windows[0].y), frame->ClientToScreen(wxPoint(0, 0)));
}

TEST_F(PlayerTest, StartsWithNothingChosenAndBothSlidersAtZero)
{
    EXPECT_EQ(fileLabel->GetLabelText(), wxT("Datei"));
    EXPECT_EQ(volume->GetValue(), 0);
    EXPECT_EQ(volume->GetMin(), 0);
    EXPECT_EQ(volume->GetMax(), 100);
    EXPECT_EQ(horizontal->GetValue(), 0);
    EXPECT_EQ(horizontal->GetMin(), 0);
    EXPECT_EQ(horizontal->GetMax(), 10);
    EXPECT_FALSE(media->IsEnabled());
    // Accepts zero or a negative length, as either means that no media is loaded.
    EXPECT_LE(media->Length(), 0);
    EXPECT_NE(media->GetState(), wxMEDIASTATE_PLAYING);
}

TEST_F(PlayerTest, OneFileDialogServesEveryOpening)
{
    const DialogVisit first = Open(Media::Tone());
    const DialogVisit second = Open(Media::Tone(), wxID_CANCEL);
    ASSERT_NE(first.dialog, nullptr);
    EXPECT_EQ(second.dialog, first.dialog);

    wxFileDialog* dialog = first.dialog;
    EXPECT_EQ(dialog->GetMessage(), wxT("Choose a file"));
#ifdef __WXMSW__
    // The toolkit's Windows port names a bare pattern for Windows' dialog.
    EXPECT_EQ(dialog->GetWildcard(), wxT("All files (*.*)|*.*"));
#else
    EXPECT_EQ(dialog->GetWildcard(), wxT("*.*"));
#endif
    // Of these four flags only wxFD_OPEN may be set; other style bits are ignored.
    EXPECT_EQ(dialog->GetWindowStyleFlag() &
                  (wxFD_OPEN | wxFD_SAVE | wxFD_FILE_MUST_EXIST | wxFD_MULTIPLE),
              wxFD_OPEN);
    EXPECT_FALSE(dialog->IsShown());
    // A dialog of its own, not a control on the panel.
    EXPECT_EQ(frame->GetChildren().size(), 1u);
}
