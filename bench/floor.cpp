// The toolkit's floor: a bare frame of the player's size with one panel and
// one media control in the player's place. Without an argument it only
// shows; with a file it prints "T0 <ns>" (CLOCK_MONOTONIC), loads the file
// and plays it when the control reports it loaded.
#include <wx/app.h>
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
        if (argc > 1)
        {
            const wxString file = argv[1];
            media->Bind(wxEVT_MEDIA_LOADED, [media](wxMediaEvent&) { media->Play(); });
            CallAfter(
                [media, file]
                {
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
