#include "wxVelmoraApp.h"
#include "wxVelmoraFrm.h"

wxIMPLEMENT_APP(wxVelmoraFrmApp);

bool wxVelmoraFrmApp::OnInit()
{
    // The base OnInit() is left out on purpose: it would parse the command
    // line, and the player takes no options.
    wxVelmoraFrm* frame =
        new wxVelmoraFrm(nullptr, 1, wxT("wxVelmora"), wxDefaultPosition, wxDefaultSize,
                         wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX);
    SetTopWindow(frame);
    frame->Show(true);
    return true;
}

int wxVelmoraFrmApp::OnExit()
{
    return 0;
}
