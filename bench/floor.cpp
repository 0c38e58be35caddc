// The toolkit's floor: a bare frame of the player's size with one panel and
// one media control in the player's place. Without a file it only shows.
// With one, it prints "T0 <ns>" (CLOCK_MONOTONIC), loads the file and plays
// it when the control reports it loaded. With --chooser WAY it first shows
// the toolkit's file dialog, confirmed in GTK's real chooser as the player's
// is (see confirm.h), and loads what the dialog returns: the floor for
// opening through the dialog.
// Usage: bench_floor [[--chooser paste|list|click|double] FILE]
#include <wx/app.h>
#include <wx/filedlg.h>
#include <wx/frame.h>
#include <wx/mediactrl.h>
#include <wx/panel.h>

#include "confirm.h"
#include "event_loop.h"
#include "input.h"

class FloorApp : public wxApp
{
public:
    bool OnInit() override
    {
        frame_ = new wxFrame(nullptr, wxID_ANY, "floor", wxDefaultPosition, wxSize(305, 214));
        panel_ = new wxPanel(frame_);
        media_ = new wxMediaCtrl(panel_, wxID_ANY, wxEmptyString, wxPoint(98, 11), wxSize(95, 76));
        media_->Bind(wxEVT_MEDIA_LOADED,
                     [this](wxMediaEvent&)
                     {
                         PrintMoment("loaded");
                         media_->Play();
                     });
        frame_->Show();
        const bool withChooser = argc == 4 && argv[1] == "--chooser";
        if (withChooser)
        {
            way_ = argv[2].utf8_string();
        }
        if (argc == 2 || withChooser)
        {
            file_ = argv[argc - 1].utf8_string();
            CallAfter([this] { way_.empty() ? Open(file_) : Choose(); });
        }
        return true;
    }

private:
    void Open(const std::string& file)
    {
        if (way_.empty())
        {
            PrintMoment();
        }
        media_->Load(wxString::FromUTF8(file));
    }

    void Choose()
    {
        // A click into the window first, as the player's "öffnen" gets one:
        // a window manager gives a dialog the keyboard only when it opens
        // after the user's own input.
        (void)WaitFor([this] { return frame_->IsActive(); }, 10000,
                      "the floor's window to have the keyboard");
        panel_->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent&) { clicked_ = true; });
        ClickOn(panel_);
        (void)WaitFor([this] { return clicked_; }, 5000, "the click into the floor's window");
        RealChooser chooser(ConfirmScript(way_, file_));
        wxFileDialog dialog(frame_, "Choose a file", "", "", "*.*", wxFD_OPEN);
        if (dialog.ShowModal() == wxID_OK)
        {
            Open(dialog.GetPath().utf8_string());
        }
    }

    wxFrame* frame_ = nullptr;
    wxPanel* panel_ = nullptr;
    bool clicked_ = false;
    wxMediaCtrl* media_ = nullptr;
    std::string way_;
    std::string file_;
};

wxIMPLEMENT_APP(FloorApp);
