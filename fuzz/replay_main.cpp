// Runs a fuzz target over files and folders of inputs once each, without
// libFuzzer: the suite's regression run of the seeds and of every input a
// fuzzer found (fuzz/found), in the ordinary and the sanitizer builds.
#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace
{
int Run(const std::string& path)
{
    struct stat what;
    if (stat(path.c_str(), &what) != 0)
    {
        // A target whose fuzzing found nothing yet has no folder of findings.
        std::fprintf(stderr, "replay: no %s\n", path.c_str());
        return 0;
    }
    if (S_ISDIR(what.st_mode))
    {
        int count = 0;
        DIR* folder = opendir(path.c_str());
        while (dirent* each = folder ? readdir(folder) : nullptr)
        {
            if (each->d_name[0] != '.')
            {
                const int run = Run(path + "/" + each->d_name);
                if (run < 0)
                {
                    closedir(folder);
                    return -1;
                }
                count += run;
            }
        }
        if (folder)
        {
            closedir(folder);
        }
        return count;
    }
    std::ifstream file(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(file),
                                  std::istreambuf_iterator<char>()};
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return 1;
}
} // namespace

int main(int argc, char** argv)
{
    LLVMFuzzerInitialize(&argc, &argv);
    int count = 0;
    for (int i = 1; i < argc; ++i)
    {
        const int run = Run(argv[i]);
        if (run < 0)
        {
            return 1;
        }
        count += run;
    }
    std::printf("replay: %d inputs, each ended without a finding\n", count);
    // An empty corpus proves nothing.
    return count > 0 ? 0 : 1;
}
