// The media formats the player is tested with: one short generated file per
// container and codec.
#ifndef FORMATS_H
#define FORMATS_H

#include <ostream>
#include <string>
#include <vector>

struct Format
{
    const char* name;
    const char* file;
    std::string pipeline;
    bool video;
    // Why the row cannot pass on Debian's packages; empty when it must pass.
    const char* expectedFailure;
};

inline void PrintTo(const Format& format, std::ostream* out)
{
    *out << format.name;
}

const std::vector<Format>& Formats();

#endif
