#include "media_engine.h"
#include "decoder_client.h"
#include "gtk/decoder/decoder_process.h"
#include "gtk/decoder/descriptors.h"

#include <gst/gst.h>

#include <malloc.h>
#include <unistd.h>

#include <initializer_list>
#include <set>
#include <string>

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

bool StartOutputGStreamer()
{
    static bool tried = false, started = false;
    if (tried)
    {
        return started;
    }
    tried = true;
    if (serverReady >= 0)
    {
        (void)engine::WaitReadable(serverReady, kServerStartLimitMs);
        close(serverReady);
        serverReady = -1;
    }
    char name[] = "wxVelmora", readOnly[] = "--gst-disable-registry-update";
    char* arguments[] = {name, readOnly, nullptr};
    int count = 2;
    char** argv = arguments;
    started = gst_init_check(&count, &argv, nullptr);
    return started;
}

void KeepOnlyTheOutputPlugins()
{
    GstRegistry* registry = gst_registry_get();
    std::set<std::string> kept;
    // What the output half is made of, and the pipeline that holds it
    // (GStreamer's own, in a plugin too).
    for (const char* element : {"pipeline", "appsrc", "appsink", "pulsesink"})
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
