/*
 * Drives a running player window through simulated mouse and keyboard input and checks what the
 * control, the screen and the recorded sound answer. SetUp starts the application and finds the
 * controls by id, so the other methods can run only after it has succeeded. Input methods send a
 * click or key and then wait for its effect, since events arrive only while an event loop runs.
 * TearDown waits for the window to be gone, so the next test starts with its own.
 */
#include "player_fixture.h"
#include "screen_windows.h"

#ifdef __WXGTK__
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#endif
#ifdef __WXMSW__
#include "msw/engine_backend.h"
#endif
#include <unistd.h>

#include <cstdint>
#include <memory>

#include <wx/app.h>
#include <wx/uiaction.h>

namespace
{
// A missing or wrongly typed control is recorded as a failure that does not stop the caller: it
// gets a null pointer and goes on.
template <class T> T* Find(wxWindow* frame, int id)
{
    T* window = dynamic_cast<T*>(wxWindow::FindWindowById(id, frame));
    EXPECT_NE(window, nullptr) << "no control " << id << " of the expected class";
    return window;
}
} // namespace

void PlayerTest::SetUp()
{
    // The window the application's start-up makes and shows, as when the
    // executable starts.
    ASSERT_TRUE(wxTheApp->OnInit());
    frame = dynamic_cast<wxVelmoraFrm*>(wxTheApp->GetTopWindow());
    ASSERT_TRUE(frame) << "the start-up made no player window";
    panel = Find<wxPanel>(frame, 1001);
    media = Find<wxMediaCtrl>(frame, 1002);
    open = Find<wxButton>(frame, 1003);
    stop = Find<wxButton>(frame, 1004);
    start = Find<wxButton>(frame, 1005);
    volume = Find<wxSlider>(frame, 1006);
    pause = Find<wxButton>(frame, 1008);
    fileLabel = Find<wxStaticText>(frame, 1009);
    horizontal = Find<wxSlider>(frame, 1011);
    fifth = Find<wxButton>(frame, 1015);
    auto countAnswer = [this](wxMediaEvent& event)
    {
        ++loadAnswers;
        event.Skip(); // on to the window
    };
    media->Bind(wxEVT_MEDIA_LOADED, countAnswer);
    // The count does not tell a refused load's stop from another stop, so a test takes its
    // starting count right before the load.
    media->Bind(wxEVT_MEDIA_STOP, countAnswer);
    // Input is simulated through the window system: the window must be on
    // its screen.
#ifdef __WXGTK__
    const unsigned long id = GDK_WINDOW_XID(gtk_widget_get_window(frame->GetHandle()));
#else
    const unsigned long id =
        static_cast<unsigned long>(reinterpret_cast<uintptr_t>(frame->GetHWND()));
#endif
    // Comparing the id as well as the title keeps another window of that title in this process
    // from passing for this one.
    TopLevel shown;
    ASSERT_TRUE(
        WaitForEvent([&] { return FindTopLevel(getpid(), "wxVelmora", &shown) && shown.id == id; },
                     "the window system showing the player window"));
}

void ListenedPlayerTest::SetUp()
{
    PlayerTest::SetUp();
    ExpectRecording(tap);
}

void ListenedPlayerTest::PlayToTheEnd(const wxString& path)
{
    SetSliderByKeyboard(100);
    // Shared with the handler, which stays bound to the control after this method has returned and
    // may still write to it.
    auto finished = std::make_shared<bool>(false);
    media->Bind(wxEVT_MEDIA_FINISHED,
                [finished](wxMediaEvent& event)
                {
                    *finished = true;
                    event.Skip();
                });
    OpenAndWaitPlaying(path);
    // A failed ASSERT in OpenAndWaitPlaying returns only from that method, so the failure has to
    // be asked for here.
    ASSERT_FALSE(HasFailure()) << "it never played, so it has no end to wait for";
    ASSERT_TRUE(WaitForEvent([&] { return *finished; }, "the end of the file"));
}

// The focus must be on the open button at the start, as the three Tabs are counted from there.
void ListenedPlayerTest::TabToTheVolumeThenEndAndHome()
{
    FocusMovesTo(stop, WXK_TAB);
    FocusMovesTo(start, WXK_TAB);
    FocusMovesTo(volume, WXK_TAB);
    PressKey(WXK_END);
    EXPECT_TRUE(WaitForEvent([&] { return volume->GetValue() == 100; }, "the slider at 100"));
    EXPECT_NEAR(LevelSoon(tap), kHeardFull, 0.05) << "End is not heard at full volume";
    PressKey(WXK_HOME);
    EXPECT_TRUE(WaitForEvent([&] { return volume->GetValue() == 0; }, "the slider at 0"));
    EXPECT_LT(PeakSoon(tap), kSilence) << "Home is not silent";
}

void PlayerTest::TearDown()
{
    if (frame)
    {
        // Destroy may put off the deletion until the event loop is idle. The weak reference turns
        // null when the window is really gone, which is what the wait below looks for.
        frame->Destroy();
    }
    EXPECT_TRUE(WaitForEvent([this] { return !frame; }, "the window's destruction"));
}

DialogVisit PlayerTest::Open(const wxString& path, int answer, std::function<void()> beforeAnswer)
{
    DialogVisit visit;
    wxTEST_DIALOG(
        {
            ClickOn(open);
            EXPECT_TRUE(WaitForEvent([&] { return visit.shown; }, "the file dialog's opening"));
        },
        ChooseFile(path, answer, &visit, std::move(beforeAnswer)));
    return visit;
}

void PlayerTest::OpenAndWaitPlaying(const wxString& path)
{
    Open(path);
    ASSERT_TRUE(WaitForState(wxMEDIASTATE_PLAYING)) << "never played " << path;
}

bool PlayerTest::WaitForState(wxMediaState state, int timeoutMs)
{
    return WaitFor([&] { return media->GetState() == state; }, timeoutMs);
}

void PlayerTest::ClickAndExpectState(wxButton* button, wxMediaState state)
{
    ClickOn(button);
    EXPECT_TRUE(WaitForState(state)) << "after clicking " << button->GetLabel() << " the state is "
                                     << media->GetState() << ", not " << state;
}

void PlayerTest::ClickAndWaitHandled(wxButton* button)
{
    int clicks = 0;
    auto count = [&](wxCommandEvent& event)
    {
        ++clicks;
        event.Skip();
    };
    // The handler refers to a local counter, so it must be unbound before the return. Unbind needs
    // this same named object, because an equal lambda written anew would not match.
    button->Bind(wxEVT_BUTTON, count);
    ClickOn(button);
    (void)WaitForEvent([&] { return clicks > 0; },
                       "the window's handling of a click on " + button->GetLabel().utf8_string());
    button->Unbind(wxEVT_BUTTON, count);
}

bool PlayerTest::WaitForLoadAnswer(int answersBefore)
{
    // Strictly more: with 2 answers before the load, the third ends the wait.
    return WaitForEvent([&] { return loadAnswers > answersBefore; },
                        "the media control's answer to the load");
}

void PlayerTest::FocusMovesTo(wxWindow* next, int keycode, int modifiers)
{
    wxUIActionSimulator().Char(keycode, modifiers);
    EXPECT_TRUE(WaitForEvent([&] { return wxWindow::FindFocus() == next; },
                             "the focus on " + next->GetName().utf8_string()));
}

void PlayerTest::SetSliderByKeyboard(int value)
{
    volume->SetFocus();
    wxUIActionSimulator sim;
    sim.MouseMove(volume->GetScreenRect().GetPosition() + volume->GetSize() / 2);
    (void)WaitForEvent([&] { return volume->HasFocus(); }, "the volume slider's focus");
    if (value == 100)
    {
        PressKey(WXK_END);
    }
    else
    {
        // Home gives the steps a known start, whatever the value was: 37 is then three Page Downs
        // of 10 and seven Downs of 1.
        PressKey(WXK_HOME);
        EXPECT_TRUE(WaitForEvent([&] { return volume->GetValue() == 0; }, "Home's move"));
        for (int i = 0; i < value / 10; ++i)
        {
            PressKey(WXK_PAGEDOWN);
        }
        for (int i = 0; i < value % 10; ++i)
        {
            PressKey(WXK_DOWN);
        }
    }
    EXPECT_TRUE(WaitForEvent([&] { return volume->GetValue() == value; },
                             "the slider at " + std::to_string(value)));
}

namespace
{
// The control keeps its engine to itself; a class of its own may name it.
struct EnginePeek : wxMediaCtrl
{
    static wxMediaBackend* Of(const wxMediaCtrl* control)
    {
        // A protected member may be named only through the derived class, yet the resulting
        // pointer to member belongs to wxMediaCtrl and so fits a control that is no EnginePeek.
        return control->*(&EnginePeek::m_imp);
    }
};
} // namespace

wxRect OnScreen(wxWindow* window)
{
    const double scale = window->GetContentScaleFactor();
    const wxRect r = window->GetScreenRect();
    // Fractions are cut off. At scale 2, a 300 x 200 window at (10, 20) becomes 600 x 400 at (20,
    // 40).
    return wxRect(static_cast<int>(r.x * scale), static_cast<int>(r.y * scale),
                  static_cast<int>(r.width * scale), static_cast<int>(r.height * scale));
}

std::vector<wxString> MediaBackendsInOrder()
{
    std::vector<wxString> backends;
    for (auto it = wxClassInfo::begin_classinfo(); it != wxClassInfo::end_classinfo(); ++it)
    {
        const wxClassInfo* info = *it;
        // IsKindOf is also true for the base class itself, which is no engine to choose and is
        // left out by the second test.
        if (info->IsKindOf(wxCLASSINFO(wxMediaBackend)) && info != wxCLASSINFO(wxMediaBackend))
        {
            backends.push_back(info->GetClassName());
        }
    }
    return backends;
}

wxString PlayerTest::EngineName() const
{
    const wxMediaBackend* engine = EnginePeek::Of(media);
    return engine ? wxString(engine->GetClassInfo()->GetClassName()) : wxString();
}

bool PlayerTest::VideoShows(int* colours, int timeoutMs)
{
    // Inside the control's frame, whose rounded corners the theme draws in
    // a few shades of their own.
    const wxRect area =
        OnScreen(media).Deflate(4 * static_cast<int>(media->GetContentScaleFactor()));
    // The area is worked out once, so the window must stay put during the wait. Each look
    // overwrites the count, so after a timeout the caller can still report the last one.
    return WaitFor(
        [&]
        {
            *colours = DistinctColours(area.x, area.y, area.width, area.height);
            return *colours > 4;
        },
        timeoutMs);
}
