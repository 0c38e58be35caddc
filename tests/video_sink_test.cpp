// Video output stays in the window: inside the player's process a sink that
// takes over a whole display is no candidate for GStreamer's automatic
// choice, unless the user ranked it; other programs keep their ranks; and a
// video opened through the window still shows its picture.
#include "player_fixture.h"
#include "process.h"
#include "x11_windows.h"

#include <gst/gst.h>

#include <cstdlib>
#include <cstring>
#include <string>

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
    const wxRect area = media->GetScreenRect();
    int colours = 0;
    EXPECT_TRUE(WaitFor(
        [&]
        {
            colours = DistinctColours(area.x, area.y, area.width, area.height);
            return colours > 4;
        },
        3000))
        << "the media area shows " << colours << " colour(s)";
}
