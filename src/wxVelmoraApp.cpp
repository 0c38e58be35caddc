#include "wxVelmoraApp.h"
#include "wxVelmoraFrm.h"

#include <wx/utils.h>

#include <gst/gst.h>

#include <cstdlib>
#include <cstring>
#include <malloc.h>

// The session test drives this class from its own main().
#ifdef WXVELMORA_NO_MAIN
wxIMPLEMENT_APP_NO_MAIN(wxVelmoraFrmApp);
#else
wxIMPLEMENT_APP(wxVelmoraFrmApp);
#endif

namespace
{
// True when GST_PLUGIN_FEATURE_RANK ("name:rank,...") names `feature`.
bool UserRanked(const char* feature)
{
    const char* ranks = std::getenv("GST_PLUGIN_FEATURE_RANK");
    const size_t length = std::strlen(feature);
    for (const char* entry = ranks; entry && *entry; entry = std::strchr(entry, ','))
    {
        entry += *entry == ',';
        if (std::strncmp(entry, feature, length) == 0 &&
            (entry[length] == ':' || entry[length] == ',' || entry[length] == '\0'))
        {
            return true;
        }
    }
    return false;
}

// The kernel mode-setting sink takes over a whole display and can never draw
// into the media area, yet GStreamer's automatic choice tries it after the X
// video sinks it prefers fail, and it spends over a second probing DRM
// devices before giving up. Only this process's copy of the rank changes:
// other programs and the registry cache keep theirs, and a rank the user set
// for it stands.
void SkipFullScreenVideoSink()
{
    if (UserRanked("kmssink") || !gst_init_check(nullptr, nullptr, nullptr))
    {
        return;
    }
    if (GstPluginFeature* sink = gst_registry_lookup_feature(gst_registry_get(), "kmssink"))
    {
        gst_plugin_feature_set_rank(sink, GST_RANK_NONE);
        gst_object_unref(sink);
    }
}
} // namespace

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
    // Before the media control starts GStreamer with the player's window.
    if (initialized)
    {
        SkipFullScreenVideoSink();
    }
    return initialized;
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
