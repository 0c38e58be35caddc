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
    if (UserRanked("kmssink"))
    {
        return;
    }
    if (GstPluginFeature* sink = gst_registry_lookup_feature(gst_registry_get(), "kmssink"))
    {
        gst_plugin_feature_set_rank(sink, GST_RANK_NONE);
        gst_object_unref(sink);
    }
}
// The media area is 95 x 76 pixels, 190 x 152 at a display scale of 2. GTK's
// video sink draws through OpenGL, and where that is rendered in software
// (no GPU, a virtual display) converting and uploading every full-size frame
// before shrinking it to the area costs more than decoding it: a 1080p video
// took nearly two cores. This sink scales each frame down to fit 190 x 152
// (keeping its shape, and leaving smaller videos alone) before the GL sink
// gets it: the same picture in the area for a fifth of the work. It ranks
// below the X video sink, which scales in hardware where the display has it.
constexpr int kAreaPixelsWide = 190;
constexpr int kAreaPixelsHigh = 152;

struct AreaVideoSink
{
    GstBin parent;
};
struct AreaVideoSinkClass
{
    GstBinClass parent;
};
GType area_video_sink_get_type();
G_DEFINE_TYPE(AreaVideoSink, area_video_sink, GST_TYPE_BIN)

GstStaticPadTemplate areaSinkPad =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS("video/x-raw"));

// What the bin takes is what its scaler takes, whatever state the GL sink
// behind it is in: upstream negotiates once, and a change in what the GL sink
// accepts (it learns its formats only once its GL context exists) is met by
// the converter inside the bin.
gboolean AnswerFromScaler(GstPad* pad, GstObject* parent, GstQuery* query)
{
    if (GST_QUERY_TYPE(query) == GST_QUERY_CAPS || GST_QUERY_TYPE(query) == GST_QUERY_ACCEPT_CAPS)
    {
        GstPad* scaler = gst_ghost_pad_get_target(GST_GHOST_PAD(pad));
        GstCaps* takes = gst_pad_get_pad_template_caps(scaler);
        gst_object_unref(scaler);
        if (GST_QUERY_TYPE(query) == GST_QUERY_CAPS)
        {
            GstCaps* filter = nullptr;
            gst_query_parse_caps(query, &filter);
            GstCaps* answer = filter
                                  ? gst_caps_intersect_full(filter, takes, GST_CAPS_INTERSECT_FIRST)
                                  : gst_caps_ref(takes);
            gst_query_set_caps_result(query, answer);
            gst_caps_unref(answer);
        }
        else
        {
            GstCaps* offered = nullptr;
            gst_query_parse_accept_caps(query, &offered);
            gst_query_set_accept_caps_result(query, gst_caps_is_subset(offered, takes));
        }
        gst_caps_unref(takes);
        return TRUE;
    }
    return gst_pad_query_default(pad, parent, query);
}

void area_video_sink_init(AreaVideoSink* self)
{
    GstElement* scale = gst_element_factory_make("videoscale", nullptr);
    GstElement* fit = gst_element_factory_make("capsfilter", nullptr);
    GstElement* convert = gst_element_factory_make("videoconvert", nullptr);
    GstElement* sink = gst_element_factory_make("glimagesink", nullptr);
    if (!scale || !fit || !convert || !sink)
    {
        // Without its parts the bin has no sink pad, and GStreamer's
        // automatic choice passes over it.
        for (GstElement* part : {scale, fit, convert, sink})
        {
            if (part)
            {
                gst_object_unref(part);
            }
        }
        return;
    }
    GstCaps* caps =
        gst_caps_new_simple("video/x-raw", "width", GST_TYPE_INT_RANGE, 1, kAreaPixelsWide,
                            "height", GST_TYPE_INT_RANGE, 1, kAreaPixelsHigh, "pixel-aspect-ratio",
                            GST_TYPE_FRACTION, 1, 1, nullptr);
    g_object_set(fit, "caps", caps, nullptr);
    gst_caps_unref(caps);
    gst_bin_add_many(GST_BIN(self), scale, fit, convert, sink, nullptr);
    gst_element_link_many(scale, fit, convert, sink, nullptr);
    GstPad* input = gst_element_get_static_pad(scale, "sink");
    GstPad* ghost =
        gst_ghost_pad_new_from_template("sink", input, gst_static_pad_template_get(&areaSinkPad));
    gst_pad_set_query_function(ghost, AnswerFromScaler);
    gst_element_add_pad(GST_ELEMENT(self), ghost);
    gst_object_unref(input);
}

void area_video_sink_class_init(AreaVideoSinkClass* klass)
{
    GstElementClass* element = GST_ELEMENT_CLASS(klass);
    gst_element_class_set_static_metadata(element, "Media area video sink", "Sink/Video",
                                          "Shows video scaled down to the media area", "wxVelmora");
    gst_element_class_add_static_pad_template(element, &areaSinkPad);
}

// Offers the sink to GStreamer's automatic choice in this process only.
void OfferAreaVideoSink()
{
    gst_element_register(nullptr, "wxvelmoraareasink", GST_RANK_PRIMARY - 1,
                         area_video_sink_get_type());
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
    if (initialized && gst_init_check(nullptr, nullptr, nullptr))
    {
        SkipFullScreenVideoSink();
        OfferAreaVideoSink();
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
