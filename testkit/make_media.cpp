// Makes the named media fixtures in a folder, for scripts:
//   make_media DIR NAME...   prints each file's path on its own line
//   make_media DIR --tests   every file the tests play (the Windows tests
//                            play what this makes)
#include "media.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: make_media DIR NAME...\n");
        return 2;
    }
    std::vector<std::string> names(argv + 2, argv + argc);
    if (names == std::vector<std::string>{"--tests"})
    {
        names.clear();
        for (const MediaFixture& fixture : TestMediaFixtures())
        {
            names.push_back(fixture.name);
        }
    }
    for (const std::string& name : names)
    {
        const MediaFixture* fixture = FindMediaFixture(name);
        std::string error;
        const std::string path = fixture ? MakeMedia(argv[1], *fixture, &error) : std::string();
        if (path.empty())
        {
            std::fprintf(stderr, "make_media: cannot make %s: %s\n", name.c_str(),
                         fixture ? error.c_str() : "no such fixture");
            return 1;
        }
        std::printf("%s\n", path.c_str());
    }
    return 0;
}
