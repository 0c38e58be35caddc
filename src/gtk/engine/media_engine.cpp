#include "media_engine.h"
#include "area_video_sink.h"
#include "decoder_client.h"
#include "decoder_process.h"

#include <gst/gst.h>

#include <cstdlib>
#include <cstring>
#include <malloc.h>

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
} // namespace

void CapMallocArenas()
{
    // GStreamer starts fresh threads for every file, and glibc gives threads
    // their own malloc arenas (up to eight per core). Memory freed in many
    // arenas is seldom handed back, so the player grew by about 50 MiB over
    // 300 files; with two arenas it stays flat. Playback allocates too little
    // for the shared arenas to be contended.
#ifdef M_ARENA_MAX
    mallopt(M_ARENA_MAX, 2);
#endif
}

void StartMediaEngine()
{
    if (gst_init_check(nullptr, nullptr, nullptr))
    {
        SkipFullScreenVideoSink();
        OfferAreaVideoSink();
        engine::UseDecoderServer(engine::StartDecoderServer());
    }
}
