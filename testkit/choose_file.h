// The toolkit's test hook for the player's file dialog: the dialog is
// answered without GTK's chooser ever showing. For fast tables of what
// happens after a choice; the chooser itself is driven by real_chooser.h.
#pragma once

#include "event_loop.h"
#include "failure.h"

#include <wx/filedlg.h>
#include <wx/testing.h>

#include <functional>
#include <string>
#include <utility>

// What the dialog held when it was opened, and whether it was.
struct DialogVisit
{
    bool shown = false;
    wxFileDialog* dialog = nullptr;
    wxString directory;
    wxString filename;
};

// Answers the player's file dialog like wxExpectModal<wxFileDialog>.
class ChooseFile : public wxExpectModalBase<wxFileDialog, ChooseFile>
{
public:
    // `beforeAnswer` runs while the dialog is open, after the choice is made.
    ChooseFile(const wxString& path, int answer, DialogVisit* visit,
               std::function<void()> beforeAnswer = {})
        : path_(path), answer_(answer), visit_(visit), beforeAnswer_(std::move(beforeAnswer))
    {
    }

protected:
    int OnInvoked(wxFileDialog* dialog) const override
    {
        visit_->dialog = dialog;
        visit_->directory = dialog->GetDirectory();
        visit_->filename = dialog->GetFilename();
        // GTK's chooser takes in a path set in code only once it has looked
        // at the folder; a person never confirms before the list is there. A
        // folder that changes meanwhile (files made by other tests) makes it
        // look again and drop the choice: it is made again then.
        const bool taken = WaitFor(
            [&]
            {
                dialog->SetPath(path_);
                return WaitFor([&] { return dialog->GetPath() == path_; }, 2000);
            },
            kSafetyNetMs);
        if (!taken)
        {
            ReportFailure("the dialog reports \"" + dialog->GetPath().utf8_string() + "\" for \"" +
                          path_.utf8_string() + "\" (waited " +
                          std::to_string(kSafetyNetMs / 1000) + " s, the safety net)");
        }
        if (beforeAnswer_)
        {
            beforeAnswer_();
        }
        visit_->shown = true;
        return answer_;
    }

private:
    wxString path_;
    int answer_;
    DialogVisit* visit_;
    std::function<void()> beforeAnswer_;
};
