// Every media file the tests and the bench play, made with GStreamer when
// first needed: one table, one maker.
#pragma once

#include <ostream>
#include <string>
#include <vector>

struct MediaFixture
{
    const char* name;
    const char* file;
    // A gst-launch pipeline whose file sink is named "out"; empty for 64 KiB
    // of random bytes (always the same ones).
    std::string pipeline;
    bool video;
    // A row of the format matrix: one short file per container and codec.
    bool format;
    // Why the row cannot pass on Debian's packages; empty when it must pass.
    const char* expectedFailure;
    // The same for the Windows program's DirectShow engine (the fallback for
    // a Windows without Media Foundation) under Wine.
    const char* expectedFailureWithDirectShow = "";
};
using Format = MediaFixture;

inline void PrintTo(const MediaFixture& fixture, std::ostream* out)
{
    *out << fixture.name;
}

const std::vector<MediaFixture>& MediaFixtures();
// The rows of the format matrix.
const std::vector<MediaFixture>& Formats();
// Every fixture the tests play: the four named below and the formats.
std::vector<MediaFixture> TestMediaFixtures();
// The fixture called `name`; nullptr when there is none.
const MediaFixture* FindMediaFixture(const std::string& name);

// Makes `fixture` in `dir` unless it is there already, and returns its path;
// empty, with the reason in `error`, when it cannot be made. The file is
// written under a name of this process's own and renamed when complete, so
// that a reader never sees half a file.
std::string MakeMedia(const std::string& dir, const MediaFixture& fixture, std::string* error);

// The media fixtures as tests use them, made in the folder named by
// WXVELMORA_MEDIA_DIR (a temporary folder when unset) by the first test that
// needs them; a file that cannot be made is reported as a failure.
struct Media
{
    static std::string Tone();     // 10 s mono sine at amplitude 0.8, WAV
    static std::string LongTone(); // the same sine for 60 s
    static std::string Steps();    // 1.5 s sine at 0.8, then 8.5 s at 0.2, WAV
    static std::string Video();    // 4 s 320x240 Theora + Vorbis in Ogg
    static std::string Garbage();  // random bytes named .ogg
    static std::string Dir();
    // Any fixture; empty, with a failure, when it cannot be made.
    static std::string Make(const MediaFixture& fixture);
};

// Paths are UTF-8, on Windows too.
// Makes the folder `path` unless it is there.
void MakeFolder(const std::string& path);
// Copies the file `from` to `to` and returns `to`.
std::string CopyFile(const std::string& from, const std::string& to);
