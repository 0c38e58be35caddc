#include "wxVelmoraApp.h"
#include "wxVelmoraFrm.h"

#ifdef __WXGTK__
#include "gtk/display_backend.h"
#include "gtk/media_engine.h"
#endif

// The test and bench programs start the toolkit through this class from a
// main() of their own.
#ifdef WXVELMORA_NO_MAIN
wxIMPLEMENT_APP_NO_MAIN(wxVelmoraFrmApp);
#else
wxIMPLEMENT_APP(wxVelmoraFrmApp);
#endif

bool wxVelmoraFrmApp::Initialize(int& argc, wxChar** argv)
{
#ifndef __WXGTK__
    // The media control's Windows engine needs no tuning.
    return wxApp::Initialize(argc, argv);
#else
    CapMallocArenas();
    PreferX11UnderWayland();
    const bool initialized = wxApp::Initialize(argc, argv);
    ForgetX11Preference();
    if (initialized)
    {
        DrawGlVideoOnGtksDisplay();
        // Before the media control starts GStreamer with the player's window.
        StartMediaEngine();
    }
    return initialized;
#endif
}

bool wxVelmoraFrmApp::OnInit()
{
    // The base OnInit() is left out on purpose: it would parse the command
    // line, and the player takes no options.
    auto* frame = new wxVelmoraFrm(nullptr, 1, wxT("wxVelmora"), wxDefaultPosition, wxDefaultSize,
                                   wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX);
    SetTopWindow(frame);
    frame->Show(true);
    return true;
}

int wxVelmoraFrmApp::OnExit()
{
    return 0;
}
