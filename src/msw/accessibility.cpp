#include "accessibility.h"

#include <wx/access.h>

namespace
{
// Answers a screen reader's questions for name and description; the toolkit
// hands every other question (role, state, value, place) to Windows' own
// answer for the control.
class Described : public wxAccessible
{
public:
    Described(wxWindow* window, const wxString& name, const wxString& description)
        : wxAccessible(window), name_(name), description_(description)
    {
    }

    wxAccStatus GetName(int childId, wxString* name) override
    {
        if (childId != wxACC_SELF)
        {
            return wxACC_NOT_IMPLEMENTED;
        }
        *name = name_;
        return wxACC_OK;
    }

    wxAccStatus GetDescription(int childId, wxString* description) override
    {
        if (childId != wxACC_SELF)
        {
            return wxACC_NOT_IMPLEMENTED;
        }
        *description = description_;
        return wxACC_OK;
    }

private:
    wxString name_;
    wxString description_;
};
} // namespace

void DescribeForScreenReaders(wxWindow* window, const wxString& name, const wxString& description)
{
    // The window owns what it is given.
    window->SetAccessible(new Described(window, name, description));
}
