/*
 * Builds the table of GStreamer pipelines by joining two shared source fragments to each row's
 * encoder and muxer. The fragments end in a space and the text added after them starts with "!" to
 * link on. Audio-only rows are one chain; video rows declare a muxer named m first and feed both
 * branches into "m.". The rows name their file sink "out", which Media::Generate looks up to set
 * the path.
 */
#include "formats.h"

namespace
{
// 3 s of a 440 Hz sine at 0.8, and 3 s of 320x240 colour bars.
const std::string kTone = "audiotestsrc freq=440 volume=0.8 num-buffers=130 samplesperbuffer=1024 "
                          "! audio/x-raw,rate=44100,channels=1 ! audioconvert ";
// 75 frames at 25 per second last 3 s, matching the tone's 130 * 1024 / 44100 = 3.02 s.
const std::string kBars = "videotestsrc num-buffers=75 ! video/x-raw,width=320,height=240,"
                          "framerate=25/1 ! videoconvert ";

} // namespace

const std::vector<Format>& Formats()
{
    // Built on the first call, which must come after kTone and kBars are initialised.
    static const std::vector<Format> formats = {
        {"OggVorbis", "vorbis.ogg", kTone + "! vorbisenc ! oggmux ! filesink name=out", false, ""},
        {"OggOpus", "opus.opus", kTone + "! audioresample ! opusenc ! oggmux ! filesink name=out",
         false, ""},
        {"Flac", "tone.flac", kTone + "! flacenc ! filesink name=out", false, ""},
        {"Wav", "tone16.wav", kTone + "! wavenc ! filesink name=out", false, ""},
        {"Mp3", "tone.mp3", kTone + "! lamemp3enc ! xingmux ! id3v2mux ! filesink name=out", false,
         ""},
        {"M4aAac", "tone.m4a", kTone + "! avenc_aac ! mp4mux ! filesink name=out", false, ""},
        {"Mp4H264Aac", "video.mp4",
         "mp4mux name=m ! filesink name=out " + kBars + "! x264enc ! m. " + kTone +
             "! avenc_aac ! m.",
         true, ""},
        {"WebmVp8Opus", "video.webm",
         "webmmux name=m ! filesink name=out " + kBars + "! vp8enc deadline=1 ! m. " + kTone +
             "! audioresample ! opusenc ! m.",
         true, ""},
        {"MatroskaH264Vorbis", "video.mkv",
         "matroskamux name=m ! filesink name=out " + kBars + "! x264enc ! m. " + kTone +
             "! vorbisenc ! m.",
         true, ""},
        {"OggTheoraVorbis", "theora.ogv",
         "oggmux name=m ! filesink name=out " + kBars + "! theoraenc ! m. " + kTone +
             "! vorbisenc ! m.",
         true, ""},
    };
    return formats;
}
