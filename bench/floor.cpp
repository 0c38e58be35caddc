// The toolkit's floor: a bare frame of the player's size with one panel and
// one media control in the player's place. Without a file it only shows.
// With one, it prints "T0 <ns>" (CLOCK_MONOTONIC), loads the file and plays
// it when the control reports it loaded. With --chooser WAY it first shows
// the toolkit's file dialog, confirmed in GTK's real chooser as the player's
// is (see confirm.h), and loads what the dialog returns: the floor for
// opening through the dialog.
// Usage: bench_floor [[--chooser paste|list] FILE]
#include <wx/app.h>
#include <wx/filedlg.h>
#include <wx/frame.h>
#include <wx/mediactrl.h>
#include <wx/panel.h>

#include "confirm.h"

#include <gtk/gtk.h>
static void Mark(const char* what)
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::fprintf(stderr, "MARK %lld %s\n", now.tv_sec * 1000000000LL + now.tv_nsec, what);
}
class FloorApp : public wxApp
{
public:
    bool OnInit() override
    {
        frame_ = new wxFrame(nullptr, wxID_ANY, "floor", wxDefaultPosition, wxSize(305, 214));
        auto* panel = new wxPanel(frame_);
        media_ = new wxMediaCtrl(panel, wxID_ANY, wxEmptyString, wxPoint(98, 11), wxSize(95, 76));
        media_->Bind(wxEVT_MEDIA_LOADED,
                     [this](wxMediaEvent&)
                     {
                         Mark("loaded");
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
            PrintT0();
        }
        media_->Load(wxString::FromUTF8(file));
        Mark("load returned");
    }

    void Choose()
    {
        RealChooser chooser(ConfirmScript(way_, file_));
        wxTheApp->CallAfter([] { Mark("in modal loop"); });
        wxFileDialog dialog(frame_, "Choose a file", "", "", "*.*", wxFD_OPEN);
        g_signal_connect(dialog.GetHandle(), "response",
                         G_CALLBACK(+[](GtkWidget*, int r, gpointer) {
                             Mark(r == GTK_RESPONSE_ACCEPT ? "response accept" : "response other");
                         }),
                         nullptr);
        g_signal_connect(dialog.GetHandle(), "hide",
                         G_CALLBACK(+[](GtkWidget*, gpointer) { Mark("hide"); }), nullptr);
        g_signal_connect(dialog.GetHandle(), "unmap",
                         G_CALLBACK(+[](GtkWidget*, gpointer) { Mark("unmap"); }), nullptr);
        const int answer = dialog.ShowModal();
        Mark("showmodal returned");
        if (answer == wxID_OK)
        {
            Open(dialog.GetPath().utf8_string());
        }
    }

    wxFrame* frame_ = nullptr;
    wxMediaCtrl* media_ = nullptr;
    std::string way_;
    std::string file_;
};

wxIMPLEMENT_APP(FloorApp);
