#pragma once

#include <wx/event.h>
#include <wx/frame.h>

// The playlist window: an empty frame, not opened by the player yet.
class Abspielliste : public wxFrame
{
public:
    Abspielliste(wxWindow* parent, wxWindowID id = 1, const wxString& title = wxT("Abspielliste"),
                 const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                 long style = wxDEFAULT_FRAME_STYLE);
    ~Abspielliste() override = default;

private:
    void OnClose(wxCloseEvent& event);
    void CreateGUIControls();

    wxDECLARE_EVENT_TABLE();
};
