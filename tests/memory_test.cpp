// The player's process keeps its memory in few malloc arenas, so what
// GStreamer's per-file threads free can be used again (scripts/soak.sh
// measures the effect over 300 files).
#include "media.h"
#include "player_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <string>

namespace
{
// Number of malloc arenas ("heaps") glibc has made in this process so far.
int MallocArenas()
{
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    malloc_info(0, out);
    std::fclose(out);
    int arenas = 0;
    for (const char* at = text; (at = std::strstr(at, "<heap nr=")) != nullptr; ++at)
    {
        ++arenas;
    }
    std::free(text);
    return arenas;
}
} // namespace

TEST_F(PlayerTest, PlayingManyFilesKeepsToTwoMallocArenas)
{
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the sanitizer's allocator replaces glibc's arenas";
#endif
    // Video files start the most threads at once (demuxer, decoders, sinks, GL).
    for (const Format& format : Formats())
    {
        if (format.video)
        {
            OpenAndWaitPlaying(Media::Make(format));
            RunEventLoopFor(300); // a span of playback, with all its threads running
        }
    }
    EXPECT_LE(MallocArenas(), 2);
}
