// The toolkit's floor: a bare frame of the player's size with one panel and
// one media control in the player's place. Without a file it only shows;
// with one it prints "T0 <ns>" (CLOCK_MONOTONIC), loads the file and plays it
// when the control reports it loaded. With --file-dialog it first makes the
// toolkit's file dialog and sets it to the file, as opening through a dialog
// does: that dialog's own cost, for comparison.
#include <wx/app.h>
#include <wx/filedlg.h>
#include <wx/frame.h>
#include <wx/mediactrl.h>
#include <wx/panel.h>

#include <cstdio>
#include <ctime>

class FloorApp : public wxApp
{
public:
    bool OnInit() override
    {
        auto* frame = new wxFrame(nullptr, wxID_ANY, "floor", wxDefaultPosition, wxSize(305, 214));
        auto* panel = new wxPanel(frame);
        auto* media =
            new wxMediaCtrl(panel, wxID_ANY, wxEmptyString, wxPoint(98, 11), wxSize(95, 76));
        frame->Show();
        int next = 1;
        const bool withDialog = argc > next && argv[next] == "--file-dialog";
        next += withDialog;
        if (argc > next)
        {
            const wxString file = argv[next];
            media->Bind(wxEVT_MEDIA_LOADED, [media](wxMediaEvent&) { media->Play(); });
            CallAfter(
                [frame, media, file, withDialog]
                {
                    if (withDialog)
                    {
                        auto* dialog =
                            new wxFileDialog(frame, "Choose a file", "", "", "*.*", wxFD_OPEN);
                        dialog->SetPath(file);
                    }
                    timespec now;
                    clock_gettime(CLOCK_MONOTONIC, &now);
                    std::printf("T0 %lld\n", now.tv_sec * 1000000000LL + now.tv_nsec);
                    std::fflush(stdout);
                    media->Load(file);
                });
        }
        return true;
    }
};

wxIMPLEMENT_APP(FloorApp);
