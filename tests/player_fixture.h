// A fresh, shown player window per test, found through its window tree the
// way a user sees it, and destroyed (with the idle queue flushed) afterwards.
#pragma once

#include "choose_file.h"
#include "event_loop.h"
#include "input.h"
#include "listening.h"
#include "media.h"
#include "process.h"

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/mediactrl.h>
#include <wx/panel.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/testing.h>
#include <wx/weakref.h>

#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "wxVelmoraFrm.h"

class PlayerTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Clicks "öffnen" and answers the dialog with `path` and `answer`
    // (wxID_OK or wxID_CANCEL; a cancelling user may have browsed to `path`).
    DialogVisit Open(const wxString& path, int answer = wxID_OK,
                     std::function<void()> beforeAnswer = {});
    // Opens `path` and waits until the media control plays it.
    void OpenAndWaitPlaying(const wxString& path);

    wxMediaState State() const
    {
        return media->GetState();
    }
    bool WaitForState(wxMediaState state, int timeoutMs = kSafetyNetMs);
    // The media engine stores the volume in its own fixed-point unit, so what
    // it reports back is within 1e-4 of what was set: far finer than one
    // slider step (0.01).
    bool VolumeIs(double expected) const
    {
        return std::abs(media->GetVolume() - expected) < 1e-4;
    }
    // Clicks `button` and waits for the media control to reach `state`.
    void ClickAndExpectState(wxButton* button, wxMediaState state);
    // Clicks `button` and waits until the window has handled the click.
    void ClickAndWaitHandled(wxButton* button);
    // Waits until the media control has answered a load made after
    // `answersBefore` of its answers (see loadAnswers).
    [[nodiscard]] bool WaitForLoadAnswer(int answersBefore);
    // Presses `keycode` and waits until the focus has moved to `next`.
    void FocusMovesTo(wxWindow* next, int keycode, int modifiers = 0);
    // Moves the volume slider by keyboard to `value`, as a user would.
    void SetSliderByKeyboard(int value);
    // Whether the media area shows a picture (more than a few colours) within
    // `timeoutMs`; `colours` is how many it shows.
    bool VideoShows(int* colours, int timeoutMs = kSafetyNetMs);
    // The class name of the engine the toolkit chose for the media control.
    wxString EngineName() const;

    wxWeakRef<wxVelmoraFrm> frame;
    wxPanel* panel = nullptr;
    wxMediaCtrl* media = nullptr;
    wxButton* open = nullptr;
    wxButton* stop = nullptr;
    wxButton* start = nullptr;
    wxButton* pause = nullptr;
    wxButton* fifth = nullptr;
    wxSlider* volume = nullptr;
    wxSlider* horizontal = nullptr;
    wxStaticText* fileLabel = nullptr;
    // The media control's answers to loads so far: its loaded notifications
    // and the stop notification that ends a refused load.
    int loadAnswers = 0;
};

// A window's rectangle in the screen's own pixels (the toolkit's are GTK's,
// which a display scale multiplies).
wxRect OnScreen(wxWindow* window);

// The media engines the toolkit's automatic choice tries, in its order: the
// order of its class table, which it takes the first that starts from.
std::vector<wxString> MediaBackendsInOrder();

// A player whose sound is recorded from the session's sink while it is used.
class ListenedPlayerTest : public PlayerTest
{
protected:
    void SetUp() override;

    // What the kit's tone (a 0.8 sine) peaks at through the sink: at full
    // volume, with the slider at 50, and what counts as nothing heard.
    static constexpr double kHeardFull = 0.81;
    static constexpr double kHeardAtHalf = 0.41;
    static constexpr double kSilence = 0.01;

    // From "öffnen" with a file playing, as a keyboard-only user: Tab to the
    // volume; End is heard at full volume, Home is silent.
    void TabToTheVolumeThenEndAndHome();
    // Opens `path` with the slider at 100 and waits for the media control's
    // Finished at the file's end.
    void PlayToTheEnd(const wxString& path);

    AudioTap tap;
};
