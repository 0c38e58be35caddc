// The player as users run it (its own application class and window), with
// the volume slider moved to 100 and a file chosen in "öffnen": prints
// "T0 <ns>" (CLOCK_MONOTONIC) the moment the dialog confirms the file, then
// plays until it is closed.
#include <wx/app.h>
#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/init.h>
#include <wx/slider.h>
#include <wx/testing.h>

#include <cstdio>
#include <ctime>

namespace
{
class ConfirmFile : public wxExpectModalBase<wxFileDialog, ConfirmFile>
{
public:
    explicit ConfirmFile(const wxString& path) : path_(path) {}

protected:
    int OnInvoked(wxFileDialog* dialog) const override
    {
        dialog->SetPath(path_);
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        std::printf("T0 %lld\n", now.tv_sec * 1000000000LL + now.tv_nsec);
        std::fflush(stdout);
        return wxID_OK;
    }

private:
    wxString path_;
};
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    const wxString file = wxString::FromUTF8(argv[1]);
    int wxArgc = 1;
    if (!wxEntryStart(wxArgc, argv) || !wxTheApp->CallOnInit())
    {
        return 1;
    }
    wxWindow* frame = wxTheApp->GetTopWindow();
    auto* volume = dynamic_cast<wxSlider*>(wxWindow::FindWindowById(1006, frame));
    auto* open = dynamic_cast<wxButton*>(wxWindow::FindWindowById(1003, frame));
    if (!volume || !open)
    {
        return 1;
    }
    wxTheApp->CallAfter(
        [=]
        {
            // What the slider sends when the user lets go of it at the top.
            volume->SetValue(100);
            wxScrollEvent released(wxEVT_SCROLL_THUMBRELEASE, volume->GetId(), 100, wxVERTICAL);
            released.SetEventObject(volume);
            volume->ProcessWindowEvent(released);

            wxCommandEvent click(wxEVT_BUTTON, open->GetId());
            click.SetEventObject(open);
            wxTEST_DIALOG(open->ProcessWindowEvent(click), ConfirmFile(file));
        });
    const int status = wxTheApp->OnRun();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return status;
}
