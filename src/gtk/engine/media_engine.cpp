#include "media_engine.h"
#include "area_video_sink.h"
#include "decoder_client.h"
#include "decoder_process.h"

#include <gst/gst.h>

#include <malloc.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <set>
#include <string>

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

namespace
{
int serverReady = -1;
} // namespace

void StartMediaEngine()
{
    const engine::DecoderServer server = engine::StartDecoderServer();
    serverReady = server.ready;
    engine::UseDecoderServer(server);
}

bool StartWindowsGStreamer()
{
    static bool tried = false, started = false;
    if (tried)
    {
        return started;
    }
    tried = true;
    if (serverReady >= 0)
    {
        pollfd ready{serverReady, POLLIN, 0};
        (void)poll(&ready, 1, kServerStartLimitMs);
        close(serverReady);
        serverReady = -1;
    }
    char name[] = "wxVelmora", readOnly[] = "--gst-disable-registry-update";
    char* arguments[] = {name, readOnly, nullptr};
    int count = 2;
    char** argv = arguments;
    started = gst_init_check(&count, &argv, nullptr);
    if (started)
    {
        SkipFullScreenVideoSink();
        OfferAreaVideoSink();
    }
    return started;
}

void KeepOnlyTheWindowsPlugins()
{
    GstRegistry* registry = gst_registry_get();
    std::set<std::string> kept;
    // What the output half and the media area's sink are made of, and the
    // pipeline and bin that hold them (GStreamer's own, in a plugin too).
    for (const char* element : {"pipeline", "bin", "appsrc", "pulsesink", "videoscale",
                                "capsfilter", "videoconvert", "ximagesink"})
    {
        if (GstPluginFeature* feature = gst_registry_lookup_feature(registry, element))
        {
            if (const gchar* plugin = gst_plugin_feature_get_plugin_name(feature))
            {
                kept.insert(plugin);
            }
            gst_object_unref(feature);
        }
    }
    GList* plugins = gst_registry_get_plugin_list(registry);
    for (GList* each = plugins; each; each = each->next)
    {
        GstPlugin* plugin = GST_PLUGIN(each->data);
        if (kept.count(gst_plugin_get_name(plugin)) == 0)
        {
            gst_registry_remove_plugin(registry, plugin);
        }
    }
    gst_plugin_list_free(plugins);
}
