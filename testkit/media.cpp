#include "media.h"
#include "failure.h"

#ifndef _WIN32
#include <gst/gst.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// 3 s of a 440 Hz sine at 0.8, and 3 s of 320x240 colour bars in 8-bit 4:2:0,
// as cameras and sites give (left to the encoders, H.264 and Theora take the
// bars' 4:4:4, which Windows' decoders refuse).
const std::string kTone = "audiotestsrc freq=440 volume=0.8 num-buffers=130 samplesperbuffer=1024 "
                          "! audio/x-raw,rate=44100,channels=1 ! audioconvert ";
const std::string kBars = "videotestsrc num-buffers=75 ! video/x-raw,width=320,height=240,"
                          "framerate=25/1 ! videoconvert ! video/x-raw,format=I420 ";

// What the Windows program's DirectShow engine was measured to do with some
// formats under Wine: Wine's DirectShow plays them, but the picture never
// reaches the media area (it stays blank).
const char* const kNoPictureWithDirectShow = "under Wine 8 no picture shows in the media area";

// The bars and the tone, encoded and muxed together.
std::string Muxed(const char* muxer, const char* videoEncoder, const char* audioEncoder)
{
    return std::string(muxer) + " name=m ! filesink name=out " + kBars + "! " + videoEncoder +
           " ! m. " + kTone + "! " + audioEncoder + " ! m.";
}

bool FileExists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && st.st_size > 0;
}

bool WriteRandomBytes(const std::string& path)
{
    std::mt19937 random(42);
    std::ofstream out(path, std::ios::binary);
    for (int i = 0; i < 64 * 1024; ++i)
    {
        out.put(static_cast<char>(random()));
    }
    return static_cast<bool>(out);
}

// Runs `pipeline` with its file sink writing to `path` until it ends.
#ifdef _WIN32
bool Encode(const std::string&, const std::string&, std::string* error)
{
    *error = "the Windows tests play files the Linux kit made (make_media)";
    return false;
}
#else
bool Encode(const std::string& pipeline, const std::string& path, std::string* error)
{
    gst_init(nullptr, nullptr);
    GError* parseError = nullptr;
    GstElement* encoder = gst_parse_launch(pipeline.c_str(), &parseError);
    if (parseError)
    {
        *error = parseError->message;
        g_clear_error(&parseError);
    }
    if (!encoder)
    {
        return false;
    }
    GstElement* sink = gst_bin_get_by_name(GST_BIN(encoder), "out");
    if (sink)
    {
        g_object_set(sink, "location", path.c_str(), nullptr);
        gst_object_unref(sink);
    }
    gst_element_set_state(encoder, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(encoder);
    GstMessage* end = gst_bus_timed_pop_filtered(
        bus, 600 * GST_SECOND, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool complete = end && GST_MESSAGE_TYPE(end) == GST_MESSAGE_EOS;
    if (end && !complete)
    {
        GError* failure = nullptr;
        gst_message_parse_error(end, &failure, nullptr);
        *error = failure ? failure->message : "the pipeline failed";
        g_clear_error(&failure);
    }
    if (end)
    {
        gst_message_unref(end);
    }
    gst_object_unref(bus);
    gst_element_set_state(encoder, GST_STATE_NULL);
    gst_object_unref(encoder);
    if (!sink)
    {
        *error = "no file sink named \"out\"";
    }
    return sink && complete;
}
#endif
} // namespace

// One table, long because it is one: a row per file.
const std::vector<MediaFixture>& MediaFixtures()
{
    static const std::vector<MediaFixture> fixtures = {
        // 10 s mono sine at amplitude 0.8.
        {"Tone", "tone.wav",
         "audiotestsrc freq=440 volume=0.8 num-buffers=430 samplesperbuffer=1024 "
         "! audio/x-raw,rate=44100,channels=1 ! wavenc ! filesink name=out",
         false, false, ""},
        // The same sine for 60 s: room for tests that listen many times over.
        {"LongTone", "tone-60s.wav",
         "audiotestsrc freq=440 volume=0.8 num-buffers=2584 samplesperbuffer=1024 "
         "! audio/x-raw,rate=44100,channels=1 ! wavenc ! filesink name=out",
         false, false, ""},
        // 1.5 s of the sine at 0.8, then 8.5 s at 0.2.
        {"Steps", "steps.wav",
         "concat name=c ! audio/x-raw,rate=44100,channels=1 ! wavenc ! filesink name=out "
         "audiotestsrc freq=440 volume=0.8 num-buffers=65 samplesperbuffer=1024 "
         "! audio/x-raw,rate=44100,channels=1 ! c. "
         "audiotestsrc freq=440 volume=0.2 num-buffers=366 samplesperbuffer=1024 "
         "! audio/x-raw,rate=44100,channels=1 ! c.",
         false, false, ""},
        // 4 s of 320x240 Theora with the sine in Vorbis.
        {"Video", "video.ogg",
         "oggmux name=m ! filesink name=out "
         "videotestsrc num-buffers=100 ! video/x-raw,width=320,height=240,framerate=25/1 "
         "! videoconvert ! video/x-raw,format=I420 ! theoraenc ! m. "
         "audiotestsrc freq=440 volume=0.8 num-buffers=173 samplesperbuffer=1024 "
         "! audio/x-raw,rate=44100,channels=1 ! audioconvert ! vorbisenc ! m.",
         true, false, ""},
        {"Garbage", "garbage.ogg", "", false, false, ""},
        // 2 s of 120x240 Theora: a picture twice as high as wide.
        {"Portrait", "portrait.ogg",
         "videotestsrc num-buffers=50 ! video/x-raw,width=120,height=240,framerate=25/1 "
         "! videoconvert ! video/x-raw,format=I420 ! theoraenc ! oggmux ! filesink name=out",
         true, false, ""},

        // 2 s of 320x240 noise, new in every picture: no two pixels alike.
        {"Snow", "snow.ogg",
         "videotestsrc num-buffers=50 pattern=snow ! "
         "video/x-raw,width=320,height=240,framerate=25/1 "
         "! videoconvert ! video/x-raw,format=I420 ! theoraenc quality=63 ! oggmux "
         "! filesink name=out",
         true, false, ""},

        // A chained Ogg file whose picture changes size: 0.4 s at 320x240,
        // then 3 s at 120x240.
        {"SizeChange", "size-change.ogg",
         "concat name=c ! filesink name=out "
         "videotestsrc num-buffers=10 ! video/x-raw,width=320,height=240,framerate=25/1 "
         "! theoraenc ! oggmux ! c. "
         "videotestsrc num-buffers=75 ! video/x-raw,width=120,height=240,framerate=25/1 "
         "! theoraenc ! oggmux ! c.",
         true, false, ""},

        {"OggVorbis", "vorbis.ogg", kTone + "! vorbisenc ! oggmux ! filesink name=out", false, true,
         ""},
        // The sine's first half at 44.1 kHz, its second at 22.05 kHz: a
        // chained file whose sound changes its rate.
        {"RateChange", "rate-change.ogg",
         "concat name=c ! filesink name=out "
         "audiotestsrc freq=440 volume=0.8 num-buffers=65 samplesperbuffer=1024 "
         "! audio/x-raw,rate=44100,channels=1 ! audioconvert ! vorbisenc ! oggmux ! c. "
         "audiotestsrc freq=440 volume=0.8 num-buffers=65 samplesperbuffer=512 "
         "! audio/x-raw,rate=22050,channels=1 ! audioconvert ! vorbisenc ! oggmux ! c.",
         false, false, ""},
        {"OggOpus", "opus.opus", kTone + "! audioresample ! opusenc ! oggmux ! filesink name=out",
         false, true, ""},
        {"Flac", "tone.flac", kTone + "! flacenc ! filesink name=out", false, true, ""},
        {"Wav", "tone16.wav", kTone + "! wavenc ! filesink name=out", false, true, ""},
        {"Mp3", "tone.mp3", kTone + "! lamemp3enc ! xingmux ! id3v2mux ! filesink name=out", false,
         true, ""},
        {"M4aAac", "tone.m4a", kTone + "! avenc_aac ! mp4mux ! filesink name=out", false, true, ""},
        {"Mp4H264Aac", "video.mp4", Muxed("mp4mux", "x264enc", "avenc_aac"), true, true, "",
         kNoPictureWithDirectShow},
        {"WebmVp8Opus", "video.webm",
         Muxed("webmmux", "vp8enc deadline=1", "audioresample ! opusenc"), true, true, "",
         kNoPictureWithDirectShow},
        {"MatroskaH264Vorbis", "video.mkv", Muxed("matroskamux", "x264enc", "vorbisenc"), true,
         true, "", kNoPictureWithDirectShow},
        {"OggTheoraVorbis", "theora.ogv", Muxed("oggmux", "theoraenc", "vorbisenc"), true, true, "",
         kNoPictureWithDirectShow},

        // The bench's: a short stereo Vorbis file, 15 s of 320x240 Theora
        // with Vorbis (10 s measured after the first sound), and 12 s of
        // 1080p H.264 (8-bit 4:2:0, as cameras and sites give) with AAC: its
        // picture is noise, so that it takes about 5.5 Mbit/s to decode like
        // real footage; all with the sine at 0.8.
        {"BenchAudio", "tone-3s.ogg",
         "audiotestsrc volume=0.8 num-buffers=130 ! audio/x-raw,rate=44100,channels=2 "
         "! audioconvert ! vorbisenc ! oggmux ! filesink name=out",
         false, false, ""},
        {"BenchVideo", "video-320x240-15s.ogg",
         "oggmux name=mux ! filesink name=out "
         "videotestsrc num-buffers=375 ! video/x-raw,width=320,height=240,framerate=25/1 "
         "! theoraenc ! queue ! mux. "
         "audiotestsrc volume=0.8 num-buffers=646 ! audio/x-raw,rate=44100,channels=2 "
         "! audioconvert ! vorbisenc ! queue ! mux.",
         true, false, ""},
        {"BenchVideo1080p", "video-1920x1080-12s.mp4",
         "mp4mux name=mux ! filesink name=out "
         "videotestsrc num-buffers=300 pattern=snow "
         "! video/x-raw,format=I420,width=1920,height=1080,framerate=25/1 "
         "! x264enc bitrate=5500 speed-preset=veryfast key-int-max=50 ! queue ! mux. "
         "audiotestsrc volume=0.8 num-buffers=517 ! audio/x-raw,rate=44100,channels=2 "
         "! audioconvert ! avenc_aac ! queue ! mux.",
         true, false, ""},
    };
    return fixtures;
}

const std::vector<MediaFixture>& Formats()
{
    static const std::vector<MediaFixture> formats = []
    {
        std::vector<MediaFixture> rows;
        for (const MediaFixture& fixture : MediaFixtures())
        {
            if (fixture.format)
            {
                rows.push_back(fixture);
            }
        }
        return rows;
    }();
    return formats;
}

std::vector<MediaFixture> TestMediaFixtures()
{
    std::vector<MediaFixture> fixtures;
    for (const char* name : {"Tone", "LongTone", "Steps", "Video", "Garbage", "Portrait"})
    {
        fixtures.push_back(*FindMediaFixture(name));
    }
    fixtures.insert(fixtures.end(), Formats().begin(), Formats().end());
    return fixtures;
}

const MediaFixture* FindMediaFixture(const std::string& name)
{
    for (const MediaFixture& fixture : MediaFixtures())
    {
        if (name == fixture.name)
        {
            return &fixture;
        }
    }
    return nullptr;
}

std::string MakeMedia(const std::string& dir, const MediaFixture& fixture, std::string* error)
{
#ifdef _WIN32
    // Windows' file dialog takes no '/' in a typed path.
    const std::string path = dir + "\\" + fixture.file;
#else
    const std::string path = dir + "/" + fixture.file;
#endif
    if (FileExists(path))
    {
        return path;
    }
    MakeFolder(dir);
    const std::string part = path + ".part" + std::to_string(getpid());
    const bool made =
        fixture.pipeline.empty() ? WriteRandomBytes(part) : Encode(fixture.pipeline, part, error);
    if (!made || !FileExists(part))
    {
        unlink(part.c_str());
        if (error->empty())
        {
            *error = "nothing was written";
        }
        return std::string();
    }
    rename(part.c_str(), path.c_str());
    return path;
}

std::string Media::Dir()
{
    static std::string dir;
    if (dir.empty())
    {
        const char* configured = std::getenv("WXVELMORA_MEDIA_DIR");
        if (configured && *configured)
        {
            dir = configured;
#ifdef _WIN32
            // Under Wine the folder is named as on Linux: Wine shows the
            // Linux root as drive Z.
            if (dir[0] == '/')
            {
                dir = "Z:" + dir;
                std::replace(dir.begin(), dir.end(), '/', '\\');
            }
#endif
            MakeFolder(dir);
        }
        else
        {
#ifdef _WIN32
            dir =
                std::string(std::getenv("TEMP") ? std::getenv("TEMP") : ".") + "\\wxvelmora-media";
            MakeFolder(dir);
#else
            char pattern[] = "/tmp/wxvelmora-media.XXXXXX";
            dir = mkdtemp(pattern);
#endif
        }
    }
    return dir;
}

std::string Media::Make(const MediaFixture& fixture)
{
    std::string error;
    const std::string path = MakeMedia(Dir(), fixture, &error);
    if (path.empty())
    {
        ReportFailure("cannot make " + std::string(fixture.file) + ": " + error);
    }
    return path;
}

namespace
{
std::string Required(const char* name)
{
    return Media::Make(*FindMediaFixture(name));
}
} // namespace

std::string Media::Tone()
{
    return Required("Tone");
}

std::string Media::LongTone()
{
    return Required("LongTone");
}

std::string Media::Steps()
{
    return Required("Steps");
}

std::string Media::Video()
{
    return Required("Video");
}

std::string Media::Garbage()
{
    return Required("Garbage");
}

void MakeFolder(const std::string& path)
{
    std::error_code alreadyThere;
    std::filesystem::create_directory(std::filesystem::u8path(path), alreadyThere);
}

std::string CopyFile(const std::string& from, const std::string& to)
{
    std::ifstream in(std::filesystem::u8path(from), std::ios::binary);
    std::ofstream(std::filesystem::u8path(to), std::ios::binary) << in.rdbuf();
    return to;
}
