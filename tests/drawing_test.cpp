// What the X server shows of the controls GTK's themes are known to leave
// undrawn at the window's fixed sizes. ctest runs these in the default theme,
// in its dark variant and at scale 2 (GTK_THEME, GDK_SCALE).
#include "player_fixture.h"
#include "screen_windows.h"

#include <wx/uiaction.h>

namespace
{
std::vector<unsigned long> Grab(const wxRect& r)
{
    return ::Grab(r.x, r.y, r.width, r.height);
}

int Colours(const wxRect& r)
{
    return DistinctColours(r.x, r.y, r.width, r.height);
}
} // namespace

TEST_F(PlayerTest, HorizontalSliderShowsATroughAndAKnobThatMoves)
{
    const wxRect area = OnScreen(horizontal);
    ASSERT_TRUE(WaitFor([&] { return Colours(area) > 4; }, 5000, "the slider to be drawn"))
        << "its area shows " << Colours(area) << " colour(s)";
    const std::vector<unsigned long> atZero = Grab(area);

    horizontal->SetFocus();
    wxUIActionSimulator().MouseMove(horizontal->GetScreenRect().GetPosition() +
                                    horizontal->GetSize() / 2);
    ASSERT_TRUE(WaitFor([&] { return horizontal->HasFocus(); }, 2000, "the slider's focus"));
    PressKey(WXK_END);
    ASSERT_TRUE(WaitFor([&] { return horizontal->GetValue() == 10; }, 2000, "the knob at 10"));
    EXPECT_TRUE(WaitFor([&] { return Grab(area) != atZero; }, 2000, "the knob to be redrawn"));
}

TEST_F(PlayerTest, FileLabelHasASunkenFrameWhateverItShows)
{
    const auto expectFrame = [&](const char* when)
    {
        SCOPED_TRACE(when);
        const wxRect r = OnScreen(fileLabel);
        const auto colour = [](int x, int y) { return ::Grab(x, y, 1, 1).at(0); };
        // The panel around the label and the label's inside (its bottom
        // right corner, where no text reaches) share one colour; the frame
        // lines differ from it along the whole of each edge.
        const unsigned long inside = colour(r.GetRight() - 3, r.GetBottom() - 3);
        ASSERT_EQ(colour(r.x - 1, r.y + r.height / 2), inside) << "the panel is not the label's";
        const std::vector<std::pair<const char*, wxRect>> edges = {
            {"top", wxRect(r.x + 2, r.y, r.width - 4, 1)},
            {"bottom", wxRect(r.x + 2, r.GetBottom(), r.width - 4, 1)},
            {"left", wxRect(r.x, r.y + 2, 1, r.height - 4)},
            {"right", wxRect(r.GetRight(), r.y + 2, 1, r.height - 4)},
        };
        for (const auto& [name, edge] : edges)
        {
            const std::vector<unsigned long> line = Grab(edge);
            EXPECT_EQ(std::count(line.begin(), line.end(), inside), 0)
                << "the " << name << " edge is missing in places";
        }
        // Sunken: the light falls from the top left, so the top edge is darker.
        EXPECT_NE(colour(r.x + 5, r.y), colour(r.x + 5, r.GetBottom()));
    };
    expectFrame("showing \"Datei\"");
    OpenAndWaitPlaying(Media::Tone());
    expectFrame("showing a path");
}
