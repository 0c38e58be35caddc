// Video output stays in the window: inside the player's process a sink that
// takes over a whole display is no candidate for GStreamer's automatic
// choice, unless the user ranked it; other programs keep their ranks; and a
// video opened through the window still shows its picture.
#include "player_fixture.h"
#include "process.h"
#include "screen_windows.h"

#include <gst/gst.h>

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

namespace
{
struct Shrink
{
    const char* name;
    const char* format;
    int width, height;                 // of the video
    int expectedWidth, expectedHeight; // of the frames the GL sink gets
};

void PrintTo(const Shrink& shrink, std::ostream* out)
{
    *out << shrink.name;
}

// The size of the frames that reach the GL sink inside `bin`.
bool GlSinkFrameSize(GstElement* bin, int* width, int* height)
{
    GstElement* gl = nullptr;
    GstIterator* sinks = gst_bin_iterate_sinks(GST_BIN(bin));
    GValue item = G_VALUE_INIT;
    if (gst_iterator_next(sinks, &item) == GST_ITERATOR_OK)
    {
        gl = GST_ELEMENT(g_value_dup_object(&item));
        g_value_unset(&item);
    }
    gst_iterator_free(sinks);
    if (!gl)
    {
        return false;
    }
    GstPad* pad = gst_element_get_static_pad(gl, "sink");
    GstCaps* caps = gst_pad_get_current_caps(pad);
    const bool known = caps &&
                       gst_structure_get_int(gst_caps_get_structure(caps, 0), "width", width) &&
                       gst_structure_get_int(gst_caps_get_structure(caps, 0), "height", height);
    if (caps)
    {
        gst_caps_unref(caps);
    }
    gst_object_unref(pad);
    gst_object_unref(gl);
    return known;
}
} // namespace

// The player's video sink scales frames down to what the media area can show
// (190 x 152 pixels at scale 2), keeping their shape, before the GL sink
// converts and draws them; smaller videos pass as they are.
class AreaSinkTest : public testing::TestWithParam<Shrink>
{
};

TEST_P(AreaSinkTest, FramesReachTheGlSinkNoLargerThanTheArea)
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
    EXPECT_TRUE(GlSinkFrameSize(area, &width, &height));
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
