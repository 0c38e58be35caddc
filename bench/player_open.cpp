// The player as users run it (its own application class and window), with
// the volume slider moved to 100 and a file confirmed in GTK's real chooser
// after a click on "öffnen" (see confirm.h for WAY). With --after FIRST it
// plays FIRST, stops it, and then opens FILE: a later file in a running
// player. It confines itself at start as the player does, unless
// --unconfined comes first: the player as it was before. Plays until it is
// closed.
// Usage: bench_player_open [--unconfined] paste|list|click|double [--after FIRST] FILE
#include <wx/app.h>
#include <wx/button.h>
#include <wx/init.h>
#include <wx/mediactrl.h>
#include <wx/slider.h>
#include <wx/toplevel.h>

#include "confirm.h"
#include "gtk/confinement.h"
#include "event_loop.h"
#include "input.h"

#include <cstdio>
#include <string>

namespace
{
void Click(wxButton* button)
{
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->ProcessWindowEvent(click);
}

// "öffnen", and the file confirmed in the real chooser while it is modal.
void OpenInChooser(wxButton* open, const std::string& way, const std::string& file,
                   bool timed = true)
{
    RealChooser chooser(ConfirmScript(way, file, timed));
    // Clicked through the X server, as a person does: a window manager gives
    // a dialog the keyboard only when it opens after the user's own input
    // (its time stamp), and the keys for the chooser need it.
    ClickOn(open);
    (void)chooser.WaitFinished();
}
} // namespace

int main(int argc, char** argv)
{
    confineAtStart = !(argc > 1 && std::string(argv[1]) == "--unconfined");
    if (!confineAtStart)
    {
        --argc;
        argv[1] = argv[0];
        ++argv;
    }
    const bool after = argc == 5 && std::string(argv[2]) == "--after";
    if (argc != 3 && !after)
    {
        std::fprintf(stderr,
                     "usage: %s [--unconfined] paste|list|click|double [--after FIRST] FILE\n",
                     argv[0]);
        return 2;
    }
    const std::string way = argv[1], file = argv[argc - 1];
    int wxArgc = 1;
    if (!wxEntryStart(wxArgc, argv) || !wxTheApp->CallOnInit())
    {
        return 1;
    }
    wxWindow* frame = wxTheApp->GetTopWindow();
    auto* volume = dynamic_cast<wxSlider*>(wxWindow::FindWindowById(1006, frame));
    auto* open = dynamic_cast<wxButton*>(wxWindow::FindWindowById(1003, frame));
    auto* stop = dynamic_cast<wxButton*>(wxWindow::FindWindowById(1004, frame));
    auto* media = dynamic_cast<wxMediaCtrl*>(wxWindow::FindWindowById(1002, frame));
    if (!volume || !open || !stop || !media)
    {
        return 1;
    }
    // Passed on to the window, which plays the file then.
    media->Bind(wxEVT_MEDIA_LOADED,
                [](wxMediaEvent& event)
                {
                    PrintMoment("loaded");
                    event.Skip();
                });
    wxTheApp->CallAfter(
        [=]
        {
            (void)WaitFor([frame] { return static_cast<wxTopLevelWindow*>(frame)->IsActive(); },
                          10000, "the player's window to have the keyboard");
            // What the slider sends when the user lets go of it at the top.
            volume->SetValue(100);
            wxScrollEvent released(wxEVT_SCROLL_THUMBRELEASE, volume->GetId(), 100, wxVERTICAL);
            released.SetEventObject(volume);
            volume->ProcessWindowEvent(released);
            if (after)
            {
                OpenInChooser(open, "paste", argv[3], false);
                (void)WaitFor([&] { return media->GetState() == wxMEDIASTATE_PLAYING; }, 10000,
                              "the first file to play");
                // Silent long before the next file is confirmed: choosing
                // it takes the chooser over a second.
                Click(stop);
                // A person takes a good while to reach "öffnen" again; the
                // chooser, answered at once, still settles its location bar
                // for 150 ms after the last change.
                RunEventLoopFor(1000);
            }
            OpenInChooser(open, way, file);
        });
    const int status = wxTheApp->OnRun();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return status;
}
