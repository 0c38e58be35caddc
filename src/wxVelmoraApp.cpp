#include "wxVelmoraApp.h"
#include "wxVelmoraFrm.h"

#include <wx/utils.h>

#include <cstdlib>
#include <malloc.h>

// The session test drives this class from its own main().
#ifdef WXVELMORA_NO_MAIN
wxIMPLEMENT_APP_NO_MAIN(wxVelmoraFrmApp);
#else
wxIMPLEMENT_APP(wxVelmoraFrmApp);
#endif

bool wxVelmoraFrmApp::Initialize(int& argc, wxChar** argv)
{
    // GStreamer starts fresh threads for every file, and glibc gives threads
    // their own malloc arenas (up to eight per core). Memory freed in many
    // arenas is seldom handed back, so the player grew by about 50 MiB over
    // 300 files; with two arenas it stays flat. Playback allocates too little
    // for the shared arenas to be contended.
#ifdef M_ARENA_MAX
    mallopt(M_ARENA_MAX, 2);
#endif
    // Video in the media control has crashed the player under GTK's Wayland
    // backend, so where a Wayland session also offers an X server (Xwayland)
    // the player runs on that, unless the user chose a backend with GDK_BACKEND. The variable is
    // only needed while GTK starts; it is removed again so that nothing the
    // player starts inherits it.
    const auto isSet = [](const char* name)
    {
        const char* value = std::getenv(name);
        return value && *value;
    };
    const bool chooseX11 =
        isSet("WAYLAND_DISPLAY") && isSet("DISPLAY") && std::getenv("GDK_BACKEND") == nullptr;
    if (chooseX11)
    {
        setenv("GDK_BACKEND", "x11", 1);
    }
    const bool initialized = wxApp::Initialize(argc, argv);
    if (chooseX11)
    {
        unsetenv("GDK_BACKEND");
    }
    // GStreamer's GL video sink goes to Wayland whenever WAYLAND_DISPLAY is
    // set, and then crashes drawing into the X11 window GTK gave the media
    // control. It must use the same window system as GTK.
    if (initialized && isSet("WAYLAND_DISPLAY") && wxGetDisplayInfo().type == wxDisplayX11 &&
        std::getenv("GST_GL_WINDOW") == nullptr)
    {
        setenv("GST_GL_WINDOW", "x11", 1);
    }
    return initialized;
}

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
