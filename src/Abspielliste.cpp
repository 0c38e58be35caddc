/*
 * Sets up an empty frame that destroys itself when it is closed.
 */
#include "Abspielliste.h"

wxBEGIN_EVENT_TABLE(Abspielliste, wxFrame)
    EVT_CLOSE(Abspielliste::OnClose)
wxEND_EVENT_TABLE()

Abspielliste::Abspielliste(wxWindow* parent, wxWindowID id, const wxString& title,
                           const wxPoint& pos, const wxSize& size, long style)
    : wxFrame(parent, id, title, pos, size, style)
{
    CreateGUIControls();
}

void Abspielliste::CreateGUIControls()
{
    // These calls replace whatever title, size and position the constructor was given.
    SetTitle(wxT("Abspielliste"));
    SetSize(347, 334);
    Centre(wxBOTH);
}

void Abspielliste::OnClose(wxCloseEvent& WXUNUSED(event))
{
    // Deletion waits until pending events are handled.
    Destroy();
}
