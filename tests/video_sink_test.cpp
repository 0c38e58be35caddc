// Video output stays in the window: inside the player's process a sink that
// takes over a whole display is no candidate for GStreamer's automatic
// choice, unless the user ranked it; other programs keep their ranks; and a
// video opened through the window still shows its picture.
#include "player_fixture.h"
#include "process.h"
#include "screen_windows.h"

#include <gst/gst.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace
{
bool IsAutomaticVideoSinkCandidate(GstElementFactory* factory)
{
    GList* candidates = gst_element_factory_list_get_elements(
        GST_ELEMENT_FACTORY_TYPE_SINK | GST_ELEMENT_FACTORY_TYPE_MEDIA_VIDEO, GST_RANK_MARGINAL);
    const bool found = g_list_find(candidates, factory) != nullptr;
    gst_plugin_feature_list_free(candidates);
    return found;
}

} // namespace

// Also registered with GST_PLUGIN_FEATURE_RANK=kmssink:PRIMARY in the
// environment, the rank a user may set to get that sink.
TEST_F(PlayerTest, FullScreenVideoSinkIsNoCandidateAndVideoShows)
{
    GstElementFactory* kms = gst_element_factory_find("kmssink");
    ASSERT_NE(kms, nullptr) << "needs kmssink (gstreamer1.0-plugins-bad)";
    const char* userRanks = std::getenv("GST_PLUGIN_FEATURE_RANK");
    if (userRanks && std::strstr(userRanks, "kmssink:PRIMARY"))
    {
        EXPECT_EQ(gst_plugin_feature_get_rank(GST_PLUGIN_FEATURE(kms)), GST_RANK_PRIMARY)
            << "the user's rank was overridden";
    }
    else
    {
        EXPECT_FALSE(IsAutomaticVideoSinkCandidate(kms));
        GstElementFactory* x = gst_element_factory_find("ximagesink");
        EXPECT_TRUE(x && IsAutomaticVideoSinkCandidate(x));
        if (x)
        {
            gst_object_unref(x);
        }
        // Another GStreamer program started from here sees the installed rank.
        EXPECT_NE(OutputOf({"gst-inspect-1.0", "kmssink"}).find("secondary (128)"),
                  std::string::npos);
    }
    gst_object_unref(kms);

    OpenAndWaitPlaying(Media::Video());
    int colours = 0;
    EXPECT_TRUE(VideoShows(&colours)) << "the media area shows " << colours << " colour(s)";
}

// The picture is fitted into the media area whole and keeps its shape: the
// part of the area that is not black is as wide and as high as the video
// scaled to fit, and the test bars run from its left edge (grey-white) to its
// right edge (blue). A sink that drew frames at a size of its own would show
// a cut-out of them; one that filled the area would stretch them.
struct Fit
{
    const char* fixture;
    int width, height; // of the video
};

void PrintTo(const Fit& fit, std::ostream* out)
{
    *out << fit.fixture;
}

class PictureFitTest : public PlayerTest, public testing::WithParamInterface<Fit>
{
};

TEST_P(PictureFitTest, WholePictureShowsInTheMediaAreaInItsShape)
{
    const Fit& fit = GetParam();
    OpenAndWaitPlaying(Media::Make(*FindMediaFixture(fit.fixture)));
    // The control's frame is a pixel wide; inside it the video's window,
    // looked at a pixel further in, clear of the frame.
    const wxRect window = media->GetScreenRect().Deflate(1);
    const wxRect area = media->GetScreenRect().Deflate(2);
    const double scale = std::min(static_cast<double>(window.width) / fit.width,
                                  static_cast<double>(window.height) / fit.height);
    const int expectedWidth = std::min(static_cast<int>(fit.width * scale + 0.5), area.width);
    const int expectedHeight = std::min(static_cast<int>(fit.height * scale + 0.5), area.height);
    int left = 0, right = 0, top = 0, bottom = 0;
    bool white = false, blue = false;
    const auto look = [&]
    {
        const std::vector<unsigned long> pixels = Grab(area.x, area.y, area.width, area.height);
        const auto channel = [&](size_t i, int shift) { return (pixels[i] >> shift) & 0xff; };
        left = area.width, right = -1, top = area.height, bottom = -1;
        for (size_t i = 0; i < pixels.size(); ++i)
        {
            const int x = static_cast<int>(i) % area.width, y = static_cast<int>(i) / area.width;
            if (std::max({channel(i, 16), channel(i, 8), channel(i, 0)}) > 40)
            {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
        }
        white = blue = false;
        const int edge = (right - left) / 8;
        for (size_t i = 0; i < pixels.size() && right >= 0; ++i)
        {
            const int x = static_cast<int>(i) % area.width;
            const bool r = channel(i, 16) > 160, g = channel(i, 8) > 160, b = channel(i, 0) > 160;
            white = white || (x <= left + edge && r && g && b);
            blue = blue || (x >= right - edge && channel(i, 16) < 90 && channel(i, 8) < 90 && b);
        }
        return white && blue && std::abs(right - left + 1 - expectedWidth) <= 2 &&
               std::abs(bottom - top + 1 - expectedHeight) <= 2;
    };
    EXPECT_TRUE(WaitFor(look, 3000))
        << "the picture covers " << right - left + 1 << " x " << bottom - top + 1
        << " of the area, " << expectedWidth << " x " << expectedHeight << " expected; left bar "
        << (white ? "shown" : "missing") << ", right bar " << (blue ? "shown" : "missing");
}

INSTANTIATE_TEST_SUITE_P(Shapes, PictureFitTest,
                         // The last changes its size after 0.4 s: what counts is
                         // its second, portrait part.
                         testing::Values(Fit{"Video", 320, 240}, Fit{"Portrait", 120, 240},
                                         Fit{"SizeChange", 120, 240}),
                         [](const testing::TestParamInfo<Fit>& info)
                         { return std::string(info.param.fixture); });

namespace
{
struct Shrink
{
    const char* name;
    const char* format;
    int width, height;                 // of the video
    int expectedWidth, expectedHeight; // of the frames the X sink gets
};

void PrintTo(const Shrink& shrink, std::ostream* out)
{
    *out << shrink.name;
}

// The X sink inside `bin` (a reference), or null.
GstElement* XSinkOf(GstElement* bin)
{
    GstElement* x = nullptr;
    GstIterator* sinks = gst_bin_iterate_sinks(GST_BIN(bin));
    GValue item = G_VALUE_INIT;
    if (gst_iterator_next(sinks, &item) == GST_ITERATOR_OK)
    {
        x = GST_ELEMENT(g_value_dup_object(&item));
        g_value_unset(&item);
    }
    gst_iterator_free(sinks);
    return x;
}

// The size of the frames that reach the X sink inside `bin`.
bool XSinkFrameSize(GstElement* bin, int* width, int* height)
{
    GstElement* x = XSinkOf(bin);
    if (!x)
    {
        return false;
    }
    GstPad* pad = gst_element_get_static_pad(x, "sink");
    GstCaps* caps = gst_pad_get_current_caps(pad);
    const bool known = caps &&
                       gst_structure_get_int(gst_caps_get_structure(caps, 0), "width", width) &&
                       gst_structure_get_int(gst_caps_get_structure(caps, 0), "height", height);
    if (caps)
    {
        gst_caps_unref(caps);
    }
    gst_object_unref(pad);
    gst_object_unref(x);
    return known;
}
} // namespace

// Without a window of its own size to fit (here the X sink makes one for the
// frames), the player's video sink scales frames down to what the media area
// can show at most (190 x 152 pixels at scale 2), keeping their shape, before
// the X sink draws them; smaller videos pass as they are.
class AreaSinkTest : public testing::TestWithParam<Shrink>
{
};

TEST_P(AreaSinkTest, FramesReachTheXSinkNoLargerThanTheArea)
{
    const Shrink& shrink = GetParam();
    const std::string description =
        std::string("videotestsrc num-buffers=3 ! video/x-raw,format=") + shrink.format +
        ",width=" + std::to_string(shrink.width) + ",height=" + std::to_string(shrink.height) +
        ",pixel-aspect-ratio=1/1 ! wxvelmoraareasink name=area";
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    ASSERT_EQ(error, nullptr) << error->message;
    gst_element_set_state(pipeline, GST_STATE_PAUSED);
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* answer = gst_bus_timed_pop_filtered(
        bus, 10 * GST_SECOND,
        static_cast<GstMessageType>(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR));
    ASSERT_NE(answer, nullptr) << "the sink did not take a frame within 10 s";
    EXPECT_EQ(GST_MESSAGE_TYPE(answer), GST_MESSAGE_ASYNC_DONE) << "the sink refused the video";
    int width = 0, height = 0;
    GstElement* area = gst_bin_get_by_name(GST_BIN(pipeline), "area");
    EXPECT_TRUE(XSinkFrameSize(area, &width, &height));
    EXPECT_EQ(width, shrink.expectedWidth);
    EXPECT_EQ(height, shrink.expectedHeight);
    gst_object_unref(area);
    gst_message_unref(answer);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
}

INSTANTIATE_TEST_SUITE_P(Sizes, AreaSinkTest,
                         testing::Values(Shrink{"FullHd", "I420", 1920, 1080, 190, 107},
                                         Shrink{"Portrait", "I420", 1080, 1920, 86, 152},
                                         Shrink{"Small4by3", "Y444", 320, 240, 190, 143},
                                         Shrink{"Tiny", "I420", 80, 60, 80, 60},
                                         Shrink{"TenBit444", "Y444_10LE", 1920, 1080, 190, 107}),
                         [](const testing::TestParamInfo<Shrink>& info)
                         { return std::string(info.param.name); });

// GStreamer's automatic choice takes the X video sink first where the display
// has one (it scales in hardware), then the player's, before the GL sink.
TEST(AreaSink, RanksBetweenTheXVideoSinkAndTheGlSink)
{
    GList* sinks = gst_element_factory_list_get_elements(
        GST_ELEMENT_FACTORY_TYPE_SINK | GST_ELEMENT_FACTORY_TYPE_MEDIA_VIDEO, GST_RANK_MARGINAL);
    sinks = g_list_sort(sinks, gst_plugin_feature_rank_compare_func);
    std::vector<std::string> order;
    for (GList* sink = sinks; sink; sink = sink->next)
    {
        const std::string name = gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(sink->data));
        if (name == "xvimagesink" || name == "wxvelmoraareasink" || name == "glimagesink")
        {
            order.push_back(name);
        }
    }
    gst_plugin_feature_list_free(sinks);
    EXPECT_EQ(order, (std::vector<std::string>{"xvimagesink", "wxvelmoraareasink", "glimagesink"}));
}

// Playback sets a video sink's own properties on the sink it is given (the
// audio/video offset, lateness, synchronisation...; GStreamer 1.26 sets the
// offset without asking first): the player's sink has every property an X
// image sink has as a base sink and a video sink, and what is set on it is
// set on the X sink that draws.
TEST(AreaSink, TakesEveryVideoSinkSettingForItsXSink)
{
    GstElement* area = gst_element_factory_make("wxvelmoraareasink", nullptr);
    ASSERT_NE(area, nullptr);
    GstElement* x = XSinkOf(area);
    ASSERT_NE(x, nullptr);

    const GType baseSink = g_type_from_name("GstBaseSink");
    guint count = 0;
    GParamSpec** properties = g_object_class_list_properties(G_OBJECT_GET_CLASS(x), &count);
    int sinkProperties = 0;
    for (guint i = 0; i < count; ++i)
    {
        // The base sink's and the video sink's, not the X sink's own.
        if (g_type_is_a(properties[i]->owner_type, baseSink) &&
            properties[i]->owner_type != G_OBJECT_TYPE(x))
        {
            ++sinkProperties;
            EXPECT_NE(g_object_class_find_property(G_OBJECT_GET_CLASS(area), properties[i]->name),
                      nullptr)
                << properties[i]->name;
        }
    }
    g_free(properties);
    EXPECT_GT(sinkProperties, 10) << "an X image sink is a base sink and a video sink";

    const gint64 offset = -25 * GST_MSECOND, lateness = 40 * GST_MSECOND;
    const guint64 delay = 5 * GST_MSECOND;
    g_object_set(area, "ts-offset", offset, "max-lateness", lateness, "render-delay", delay, "qos",
                 FALSE, "sync", FALSE, "async", FALSE, "show-preroll-frame", FALSE, nullptr);
    gint64 xOffset = 0, xLateness = 0, areaOffset = 0;
    guint64 xDelay = 0;
    gboolean xQos = TRUE, xSync = TRUE, xAsync = TRUE, xPreroll = TRUE;
    g_object_get(x, "ts-offset", &xOffset, "max-lateness", &xLateness, "render-delay", &xDelay,
                 "qos", &xQos, "sync", &xSync, "async", &xAsync, "show-preroll-frame", &xPreroll,
                 nullptr);
    EXPECT_EQ(xOffset, offset);
    EXPECT_EQ(xLateness, lateness);
    EXPECT_EQ(xDelay, delay);
    EXPECT_FALSE(xQos);
    EXPECT_FALSE(xSync);
    EXPECT_FALSE(xAsync);
    EXPECT_FALSE(xPreroll);
    g_object_get(area, "ts-offset", &areaOffset, nullptr);
    EXPECT_EQ(areaOffset, offset) << "asked of the player's sink, the X sink answers";

    gst_object_unref(x);
    gst_object_unref(area);
}
