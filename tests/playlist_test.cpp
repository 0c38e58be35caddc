// The playlist window, which nothing opens yet: built on its own.
#include "event_loop.h"

#include <gtest/gtest.h>

#include "Abspielliste.h"

#include <wx/display.h>
#include <wx/weakref.h>

TEST(PlaylistWindow, IsAnEmptyCentredFrameThatGoesAwayWhenClosed)
{
    // Closing the frame deletes it, so the test holds a weak reference that turns null and never
    // deletes the window itself.
    wxWeakRef<Abspielliste> window = new Abspielliste(nullptr);
    window->Show();
    ASSERT_TRUE(WaitFor([&] { return window->IsShownOnScreen(); }));

    EXPECT_EQ(window->GetTitle(), wxT("Abspielliste"));
    EXPECT_EQ(window->GetSize(), wxSize(347, 334));
    // Centring is measured on the window's own display, rounding down: at 1920 pixels wide, x is
    // (1920 - 347) / 2 = 786.
    const wxRect screen = wxDisplay(window.get()).GetGeometry();
    EXPECT_EQ(window->GetPosition(),
              wxPoint(screen.x + (screen.width - 347) / 2, screen.y + (screen.height - 334) / 2));
    EXPECT_TRUE(window->GetChildren().empty());

    EXPECT_TRUE(window->Close());
    EXPECT_TRUE(WaitFor([&] { return !window; })) << "closing did not destroy it";
}
