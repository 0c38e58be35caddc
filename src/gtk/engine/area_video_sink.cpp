#include "area_video_sink.h"
#include "media_area.h"

#include <gst/base/gstbasesink.h>
#include <gst/gst.h>
#include <gst/video/gstvideosink.h>

#include <initializer_list>

// The media area is small: at most 190 x 152 screen pixels. Drawing that
// little needs no OpenGL, and GStreamer's GL sink costs a great deal before
// its first picture: where OpenGL is rendered in software (no GPU, a virtual
// display) loading the driver and making a context took ~250 ms of the first
// video's start, and the sound waited for it. This sink scales each frame to
// the size of the area's window, which the X image sink asks for, keeping
// the picture's shape with black borders (no larger than the area at the
// largest display scale while the window is not known), converts the few
// pixels left and puts them on the window with the X image sink: the first
// picture comes with the first sound, and a 1080p video costs its decoding
// and one scaling. It ranks below the X video sink, which scales in
// hardware where the display has it.
namespace
{
constexpr int kAreaPixelsWide = kMediaAreaWidth * kMediaAreaLargestScale;
constexpr int kAreaPixelsHigh = kMediaAreaHeight * kMediaAreaLargestScale;

struct AreaVideoSink
{
    GstBin parent;
    GstElement* sink; // the X image sink, owned by the bin; null when it is missing
};
struct AreaVideoSinkClass
{
    GstBinClass parent;
};
GType area_video_sink_get_type();
G_DEFINE_TYPE(AreaVideoSink, area_video_sink, GST_TYPE_BIN)

GstStaticPadTemplate areaSinkPad =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS("video/x-raw"));

// What the bin takes is what its scaler takes, whatever state the X sink
// behind it is in: upstream negotiates once, and a change in what the X sink
// accepts (the window's size once it has one) is met inside the bin.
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
    GstElement* sink = gst_element_factory_make("ximagesink", nullptr);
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
    self->sink = sink;
    gst_bin_add_many(GST_BIN(self), scale, fit, convert, sink, nullptr);
    gst_element_link_many(scale, fit, convert, sink, nullptr);
    GstPad* input = gst_element_get_static_pad(scale, "sink");
    GstPad* ghost =
        gst_ghost_pad_new_from_template("sink", input, gst_static_pad_template_get(&areaSinkPad));
    gst_pad_set_query_function(ghost, AnswerFromScaler);
    gst_element_add_pad(GST_ELEMENT(self), ghost);
    gst_object_unref(input);
}

// What is set on or asked of the bin as a video sink is the X image sink's.
void HandOnSetting(GObject* object, guint, const GValue* value, GParamSpec* property)
{
    if (GstElement* sink = reinterpret_cast<AreaVideoSink*>(object)->sink)
    {
        g_object_set_property(G_OBJECT(sink), property->name, value);
    }
}

void HandOnQuestion(GObject* object, guint, GValue* value, GParamSpec* property)
{
    if (GstElement* sink = reinterpret_cast<AreaVideoSink*>(object)->sink)
    {
        g_object_get_property(G_OBJECT(sink), property->name, value);
    }
    else
    {
        g_param_value_set_default(property, value);
    }
}

void area_video_sink_class_init(AreaVideoSinkClass* klass)
{
    // Playback sets a video sink's own properties (synchronisation,
    // lateness, the audio/video offset...) on the sink it is given, and
    // which ones grows with GStreamer's releases: the bin has every property
    // of a base sink and a video sink, each handed to the X image sink.
    GObjectClass* object = G_OBJECT_CLASS(klass);
    object->set_property = HandOnSetting;
    object->get_property = HandOnQuestion;
    guint id = 1;
    for (GType sinkType : {GST_TYPE_BASE_SINK, GST_TYPE_VIDEO_SINK})
    {
        // Kept for the life of the process, as the overrides point into it.
        GObjectClass* sinkClass = G_OBJECT_CLASS(g_type_class_ref(sinkType));
        guint count = 0;
        GParamSpec** properties = g_object_class_list_properties(sinkClass, &count);
        for (guint i = 0; i < count; ++i)
        {
            if (properties[i]->owner_type == sinkType)
            {
                g_object_class_install_property(
                    object, id++, g_param_spec_override(properties[i]->name, properties[i]));
            }
        }
        g_free(properties);
    }

    GstElementClass* element = GST_ELEMENT_CLASS(klass);
    gst_element_class_set_static_metadata(element, "Media area video sink", "Sink/Video",
                                          "Shows video scaled down to the media area", "wxVelmora");
    gst_element_class_add_static_pad_template(element, &areaSinkPad);
}
} // namespace

void OfferAreaVideoSink()
{
    gst_element_register(nullptr, "wxvelmoraareasink", GST_RANK_PRIMARY - 1,
                         area_video_sink_get_type());
}
