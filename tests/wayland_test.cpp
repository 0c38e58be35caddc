// The player started by its own application class inside a Wayland session
// that also has Xwayland, opening and playing a video to its end: natively
// on Wayland, unless the user chose GTK's backend. Driven by the toolkit's
// own events (nothing of X11 reaches a Wayland window).
#include "choose_file.h"
#include "event_loop.h"
#include "input.h"
#include "media.h"

#include <gtest/gtest.h>

#include "wxVelmoraApp.h"

#include <wx/button.h>
#include <wx/mediactrl.h>
#include <wx/testing.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include <cstdlib>
#include <string>

// The test's main() has started the toolkit through the player's application
// class (its Initialize(), where the backend is chosen), as the executable does.
TEST(WaylandSession, PlayerIsNativePlaysAVideoToItsEndAndExitsCleanly)
{
    ASSERT_NE(std::getenv("WAYLAND_DISPLAY"), nullptr);
    ASSERT_NE(std::getenv("DISPLAY"), nullptr);
    if (std::getenv("GDK_BACKEND"))
    {
        GTEST_SKIP() << "the user chose a backend";
    }
    const std::string video = Media::Video();

    ASSERT_TRUE(wxTheApp->CallOnInit());
    EXPECT_EQ(wxGetDisplayInfo().type, wxDisplayWayland) << "GTK did not choose Wayland";
    EXPECT_EQ(std::getenv("GDK_BACKEND"), nullptr) << "a backend choice leaks to children";

    wxWindow* frame = wxTheApp->GetTopWindow();
    ASSERT_NE(frame, nullptr);
    auto* media = dynamic_cast<wxMediaCtrl*>(wxWindow::FindWindowById(1002, frame));
    auto* open = dynamic_cast<wxButton*>(wxWindow::FindWindowById(1003, frame));
    ASSERT_TRUE(media && open);

    bool played = false, finished = false, timedOut = false;
    media->Bind(wxEVT_MEDIA_PLAY,
                [&](wxMediaEvent& event)
                {
                    played = true;
                    event.Skip();
                });
    // Once the video is over, give the player a moment to misbehave, then
    // close it like the close box does.
    wxTimer closer;
    closer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { frame->Close(); });
    media->Bind(wxEVT_MEDIA_FINISHED,
                [&](wxMediaEvent& event)
                {
                    finished = true;
                    closer.StartOnce(1000);
                    event.Skip();
                });
    wxTimer guard;
    guard.Bind(wxEVT_TIMER,
               [&](wxTimerEvent&)
               {
                   timedOut = true;
                   frame->Close();
               });
    guard.StartOnce(60000);

    wxTheApp->CallAfter(
        [&]
        {
            wxCommandEvent click(wxEVT_BUTTON, open->GetId());
            click.SetEventObject(open);
            DialogVisit visit;
            wxTEST_DIALOG(open->ProcessWindowEvent(click), ChooseFile(video, wxID_OK, &visit));
        });
    const int status = wxTheApp->OnRun();

    EXPECT_TRUE(played) << "the video never started";
    EXPECT_TRUE(finished) << "the video never reached its end";
    EXPECT_FALSE(timedOut);
    EXPECT_EQ(status, 0);
}

// A backend the user chose (GDK_BACKEND) is the one GTK runs on, and it stays
// set for what the player starts.
TEST(WaylandSession, BackendTheUserChoseIsKept)
{
    const char* chosen = std::getenv("GDK_BACKEND");
    if (!chosen)
    {
        GTEST_SKIP() << "the user chose no backend";
    }
    EXPECT_EQ(wxGetDisplayInfo().type,
              std::string(chosen) == "wayland" ? wxDisplayWayland : wxDisplayX11);
    EXPECT_STREQ(std::getenv("GDK_BACKEND"), chosen);
}
