// Makes the named media fixtures in a folder, for scripts:
//   make_media DIR NAME...   prints each file's path on its own line
#include "media.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: make_media DIR NAME...\n");
        return 2;
    }
    for (int i = 2; i < argc; ++i)
    {
        const MediaFixture* fixture = FindMediaFixture(argv[i]);
        std::string error;
        const std::string path = fixture ? MakeMedia(argv[1], *fixture, &error) : std::string();
        if (path.empty())
        {
            std::fprintf(stderr, "make_media: cannot make %s: %s\n", argv[i],
                         fixture ? error.c_str() : "no such fixture");
            return 1;
        }
        std::printf("%s\n", path.c_str());
    }
    return 0;
}
