// What the buttons, the volume slider, the media control's notification and
// the close box do, driven through the X server like a user would.
#include "player_fixture.h"
#include "screen_windows.h"

#include <wx/app.h>
#include <wx/filename.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <unistd.h>

namespace
{
wxString Folder(const std::string& path)
{
    return wxFileName(path).GetPath();
}

wxString Name(const std::string& path)
{
    return wxFileName(path).GetFullName();
}
} // namespace

class OpenTest : public PlayerTest, public testing::WithParamInterface<const char*>
{
};

TEST_P(OpenTest, ShowsThePathAndPlaysAtTheSliderVolume)
{
    const std::string path = std::string(GetParam()) == "tone" ? Media::Tone() : Media::Video();
    OpenAndWaitPlaying(path);
    EXPECT_EQ(fileLabel->GetLabelText(), wxString(path));
    // The slider starts at the top, 0: a file opened first plays silently.
    EXPECT_EQ(media->GetVolume(), 0.0);

    // A freshly loaded file starts at the slider's volume, not the previous one.
    SetSliderByKeyboard(37);
    ClickAndExpectState(stop, wxMEDIASTATE_STOPPED);
    OpenAndWaitPlaying(path);
    EXPECT_TRUE(VolumeIs(0.37)) << media->GetVolume();
}

INSTANTIATE_TEST_SUITE_P(Media, OpenTest, testing::Values("tone", "video"),
                         [](const testing::TestParamInfo<const char*>& info)
                         { return std::string(info.param); });

TEST_F(PlayerTest, PauseStartAndStopDriveThePlayback)
{
    OpenAndWaitPlaying(Media::Tone());
    ASSERT_TRUE(WaitForEvent([&] { return media->Tell() > 1500; }, "1.5 s played"));

    ClickAndExpectState(pause, wxMEDIASTATE_PAUSED);
    const wxFileOffset pausedAt = media->Tell();
    RunEventLoopFor(300); // a span of real time in which the position must not move
    EXPECT_NEAR(media->Tell(), pausedAt, 50) << "position moved while paused";

    ClickAndExpectState(start, wxMEDIASTATE_PLAYING);
    EXPECT_TRUE(WaitForEvent([&] { return media->Tell() > pausedAt + 200; }, "0.2 s more played"))
        << "start after pause did not go on from " << pausedAt;

    ClickAndExpectState(stop, wxMEDIASTATE_STOPPED);
    ClickAndExpectState(start, wxMEDIASTATE_PLAYING);
    EXPECT_LT(media->Tell(), pausedAt) << "start after stop did not begin at the start";
}

TEST_F(PlayerTest, VolumeFollowsTheSliderForEveryValue)
{
    OpenAndWaitPlaying(Media::Tone());
    for (int value : {37, 0, 1, 50, 100, 99})
    {
        SCOPED_TRACE(value);
        SetSliderByKeyboard(value);
        EXPECT_TRUE(WaitForEvent([&] { return VolumeIs(value / 100.0); }, "the volume set"))
            << "volume is " << media->GetVolume();
    }
}

// Each kind of scroll notification must reach the volume handler on its own:
// the others, which GTK sends alongside, are stopped at the slider.
struct ScrollCase
{
    const char* name;
    wxEventType type;
    std::function<void(wxSlider*)> gesture;
};

class ScrollTest : public PlayerTest, public testing::WithParamInterface<ScrollCase>
{
};

void PrintTo(const ScrollCase& c, std::ostream* out)
{
    *out << c.name;
}

namespace
{
void Drag(wxSlider* slider, bool release)
{
    const wxRect r = slider->GetScreenRect();
    wxUIActionSimulator sim;
    sim.MouseMove(r.x + r.width / 2, r.y + r.height / 2);
    sim.MouseDown();
    sim.MouseMove(r.x + r.width / 2, r.y + r.height / 2 + 12);
    if (release)
    {
        sim.MouseUp();
    }
}

const wxEventType kScrollTypes[] = {
    wxEVT_SCROLL_TOP,        wxEVT_SCROLL_BOTTOM,       wxEVT_SCROLL_LINEUP,
    wxEVT_SCROLL_LINEDOWN,   wxEVT_SCROLL_PAGEUP,       wxEVT_SCROLL_PAGEDOWN,
    wxEVT_SCROLL_THUMBTRACK, wxEVT_SCROLL_THUMBRELEASE, wxEVT_SCROLL_CHANGED};
} // namespace

TEST_P(ScrollTest, NotificationSetsTheVolume)
{
    const ScrollCase& c = GetParam();
    OpenAndWaitPlaying(Media::Tone());
    SetSliderByKeyboard(50);
    ASSERT_TRUE(WaitForEvent([&] { return VolumeIs(0.5); }, "the volume at 0.5"));

    int seen = 0;
    for (wxEventType type : kScrollTypes)
    {
        volume->Bind(wxEventTypeTag<wxScrollEvent>(type),
                     [&, type](wxScrollEvent& event)
                     {
                         if (type == c.type)
                         {
                             ++seen;
                             event.Skip(); // on to the window
                         }
                     });
    }
    volume->SetFocus();
    c.gesture(volume);
    ASSERT_TRUE(WaitForEvent([&] { return seen > 0; }, std::string("a ") + c.name));
    EXPECT_NE(volume->GetValue(), 50);
    EXPECT_TRUE(WaitForEvent([&] { return VolumeIs(volume->GetValue() / 100.0); },
                             "the volume of the slider"))
        << "volume " << media->GetVolume() << " for slider " << volume->GetValue();
    wxUIActionSimulator().MouseUp();
}

INSTANTIATE_TEST_SUITE_P(
    VolumeSlider, ScrollTest,
    testing::Values(
        ScrollCase{"Top", wxEVT_SCROLL_TOP, [](wxSlider*) { PressKey(WXK_HOME); }},
        ScrollCase{"Bottom", wxEVT_SCROLL_BOTTOM, [](wxSlider*) { PressKey(WXK_END); }},
        ScrollCase{"LineUp", wxEVT_SCROLL_LINEUP, [](wxSlider*) { PressKey(WXK_UP); }},
        ScrollCase{"LineDown", wxEVT_SCROLL_LINEDOWN, [](wxSlider*) { PressKey(WXK_DOWN); }},
        ScrollCase{"PageUp", wxEVT_SCROLL_PAGEUP, [](wxSlider*) { PressKey(WXK_PAGEUP); }},
        ScrollCase{"PageDown", wxEVT_SCROLL_PAGEDOWN, [](wxSlider*) { PressKey(WXK_PAGEDOWN); }},
        ScrollCase{"ThumbTrack", wxEVT_SCROLL_THUMBTRACK, [](wxSlider* s) { Drag(s, false); }},
        ScrollCase{"ThumbRelease", wxEVT_SCROLL_THUMBRELEASE, [](wxSlider* s) { Drag(s, true); }},
        ScrollCase{"Changed", wxEVT_SCROLL_CHANGED, [](wxSlider*) { PressKey(WXK_DOWN); }}),
    [](const testing::TestParamInfo<ScrollCase>& info) { return std::string(info.param.name); });

TEST_F(PlayerTest, FifthButtonAndHorizontalSliderChangeNothing)
{
    SetSliderByKeyboard(20);
    OpenAndWaitPlaying(Media::Tone());
    const wxString label = fileLabel->GetLabelText();

    ClickAndWaitHandled(fifth);
    // GTK's slider jumps to the click, Windows' moves a page towards it.
    ClickOn(horizontal);
    EXPECT_TRUE(WaitForEvent([&] { return horizontal->GetValue() > 0; }, "the click's move"));
    PressKey(WXK_END);
    EXPECT_TRUE(WaitForEvent([&] { return horizontal->GetValue() == 10; }, "End's move"));
    RunEventLoopFor(300); // a span of real time in which nothing else may change

    EXPECT_EQ(media->GetState(), wxMEDIASTATE_PLAYING);
    EXPECT_TRUE(VolumeIs(0.2)) << media->GetVolume();
    EXPECT_EQ(fileLabel->GetLabelText(), label);
}

TEST_F(PlayerTest, CancelBeforeAnyChoiceLoadsTheEmptyPathAndTheNextFilePlays)
{
    // The user browsed to a file but cancelled: nothing was chosen.
    const int answers = loadAnswers;
    const DialogVisit visit = Open(Media::Tone(), wxID_CANCEL);
    EXPECT_TRUE(visit.directory.empty());
    EXPECT_TRUE(visit.filename.empty());
    EXPECT_EQ(fileLabel->GetLabelText(), wxT(""));
    EXPECT_TRUE(WaitForLoadAnswer(answers));
    EXPECT_NE(media->GetState(), wxMEDIASTATE_PLAYING);

    OpenAndWaitPlaying(Media::Tone());
    EXPECT_EQ(fileLabel->GetLabelText(), wxString(Media::Tone()));
}

TEST_F(PlayerTest, CancelAfterAChoiceReopensAndReplaysTheChosenFile)
{
    const std::string chosen = Media::Tone();
    OpenAndWaitPlaying(chosen);
    const wxFileOffset length = media->Length();
    ClickAndExpectState(stop, wxMEDIASTATE_STOPPED);

    // The dialog opens in the chosen file's folder with its name filled in;
    // the user wanders to another file and cancels.
    const DialogVisit visit = Open(Media::Video(), wxID_CANCEL);
    EXPECT_EQ(visit.directory, Folder(chosen));
    EXPECT_EQ(visit.filename, Name(chosen));
    EXPECT_EQ(fileLabel->GetLabelText(), wxString(chosen));
    ASSERT_TRUE(WaitForState(wxMEDIASTATE_PLAYING)) << "the chosen file was not loaded again";
    EXPECT_EQ(media->Length(), length) << "something other than the chosen file plays";

    // A confirmed choice moves the dialog on.
    OpenAndWaitPlaying(Media::Video());
    const DialogVisit next = Open(Media::Video(), wxID_CANCEL);
    EXPECT_EQ(next.filename, Name(Media::Video()));
}

// Broken and missing files of every kind are in the hostile-input table; this
// is what the controls do once the media control has refused a load.
TEST_F(PlayerTest, ButtonsAndSliderAfterARefusedLoadDoNothingHarmful)
{
    const int answers = loadAnswers;
    Open(Media::Garbage());
    EXPECT_EQ(fileLabel->GetLabelText(), wxString(Media::Garbage()));
    // Whatever the media control reports for it, nothing plays.
    EXPECT_TRUE(WaitForLoadAnswer(answers));
    EXPECT_NE(media->GetState(), wxMEDIASTATE_PLAYING);

    for (wxButton* button : {start, pause, stop})
    {
        ClickAndWaitHandled(button);
    }
    SetSliderByKeyboard(30);
    OpenAndWaitPlaying(Media::Tone());
    EXPECT_EQ(fileLabel->GetLabelText(), wxString(Media::Tone()));
    EXPECT_TRUE(VolumeIs(0.3)) << media->GetVolume();
}

TEST_F(PlayerTest, ButtonsAndSliderWithNothingLoadedDoNothing)
{
    for (wxButton* button : {start, pause, stop})
    {
        ClickAndWaitHandled(button);
        EXPECT_NE(media->GetState(), wxMEDIASTATE_PLAYING);
    }
    SetSliderByKeyboard(60);
    EXPECT_EQ(fileLabel->GetLabelText(), wxT("Datei"));
    OpenAndWaitPlaying(Media::Tone());
    EXPECT_TRUE(VolumeIs(0.6)) << media->GetVolume();
}

// The close box, as the window manager sends it, ends the main loop; the
// window is gone from the toolkit and from the X server.
class CloseTest : public PlayerTest
{
protected:
    // The X server's id of the player window.
    unsigned long WindowId()
    {
        TopLevel window;
        EXPECT_TRUE(WaitFor([&] { return FindTopLevel(getpid(), "wxVelmora", &window); }, 10000,
                            "the player window on the X server"));
        return window.id;
    }

    // Runs the main loop, as the application does, after `close` has been
    // started from inside it; checks that the loop and the window end.
    void RunUntilClosed(const std::function<void()>& close)
    {
        bool timedOut = false;
        wxTimer guard;
        guard.Bind(wxEVT_TIMER,
                   [&](wxTimerEvent&)
                   {
                       timedOut = true;
                       wxTheApp->ExitMainLoop();
                   });
        guard.StartOnce(15000);
        wxTheApp->CallAfter(close);
        wxTheApp->OnRun();

        EXPECT_FALSE(timedOut) << "the main loop went on after the window was closed";
        EXPECT_FALSE(frame) << "the window still exists";
        EXPECT_TRUE(ViewableTopLevels(getpid()).empty());
        // A span of real time: a media engine left running by the window would
        // crash the process within it (seen in about one run in four).
        RunEventLoopFor(2000);
    }
};

TEST_F(CloseTest, WithNothingLoaded)
{
    const unsigned long id = WindowId();
    RunUntilClosed([id] { SendDeleteWindow(id); });
}

TEST_F(CloseTest, WhilePlaying)
{
    const unsigned long id = WindowId();
    OpenAndWaitPlaying(Media::Video());
    RunUntilClosed([id] { SendDeleteWindow(id); });
}

// The close box is hit while the dialog is still up: the close request
// arrives before the media control has reported the load. The window must
// not start playing the file, hidden, when the load reports.
TEST_F(CloseTest, WhileLoading)
{
    const unsigned long id = WindowId();
    DialogVisit visit;
    wxTEST_DIALOG(RunUntilClosed([this] { ClickOn(open); }),
                  ChooseFile(Media::Video(), wxID_OK, &visit, [id] { SendDeleteWindow(id); }));
    EXPECT_TRUE(visit.shown);
}

// A file the engine refuses leaves nothing to wait for: the close box ends the
// player at once, not through the watchdog (which would end this process).
TEST_F(CloseTest, AfterARefusedFile)
{
    const unsigned long id = WindowId();
    const int answers = loadAnswers;
    Open(Media::Garbage());
    ASSERT_TRUE(WaitForLoadAnswer(answers));
    RunUntilClosed([id] { SendDeleteWindow(id); });
}

TEST_F(PlayerTest, SecondFileOpenedWhileTheFirstLoadsWins)
{
    Open(Media::Video());
    OpenAndWaitPlaying(Media::Tone());
    EXPECT_EQ(fileLabel->GetLabelText(), wxString(Media::Tone()));
    RunEventLoopFor(500); // a span in which the first file's late load must not take over
    EXPECT_EQ(media->GetState(), wxMEDIASTATE_PLAYING);
    // The second file (10 s) plays, not the first (4 s). Engines round the
    // length their own way (Wine's media engine reports 9000 ms).
    EXPECT_GT(media->Length(), 6000) << "the first file (4 s) took over";
}

TEST_F(PlayerTest, RepeatedLoadedNotificationPlaysAgainAtTheSliderVolume)
{
    SetSliderByKeyboard(40);
    OpenAndWaitPlaying(Media::Tone());
    ClickAndExpectState(pause, wxMEDIASTATE_PAUSED);

    // The media control may report one load more than once.
    wxMediaEvent again(wxEVT_MEDIA_LOADED, media->GetId());
    again.SetEventObject(media);
    media->GetEventHandler()->AddPendingEvent(again);
    EXPECT_TRUE(WaitForState(wxMEDIASTATE_PLAYING));
    EXPECT_TRUE(VolumeIs(0.4)) << media->GetVolume();
}
