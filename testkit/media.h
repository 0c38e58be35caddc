// Every media file the tests and the bench play, made with GStreamer when
// first needed: one table, one maker.
#ifndef MEDIA_H
#define MEDIA_H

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
};
using Format = MediaFixture;

inline void PrintTo(const MediaFixture& fixture, std::ostream* out)
{
    *out << fixture.name;
}

const std::vector<MediaFixture>& MediaFixtures();
// The rows of the format matrix.
const std::vector<MediaFixture>& Formats();
// The fixture called `name`; nullptr when there is none.
const MediaFixture* FindMediaFixture(const std::string& name);

// Makes `fixture` in `dir` unless it is there already, and returns its path;
// empty, with the reason in `error`, when it cannot be made. The file is
// written under a name of this process's own and renamed when complete, so
// that a reader never sees half a file.
std::string MakeMedia(const std::string& dir, const MediaFixture& fixture, std::string* error);

#endif
