// What a Windows decoder is handed as its file before anything else, as it
// checks it (engine::HandsOverAFile), from any 528 bytes: a hand-over it
// takes names one leaf, which the decoder gives Media Foundation only for
// the file's type, and a handle; whatever else came, it ends without
// acting on it.
#include "engine/messages.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    engine::FileHandOver given;
    if (size != sizeof given)
    {
        return -1; // not something a pipe's one read gives
    }
    std::memcpy(static_cast<void*>(&given), data, sizeof given);
    if (!engine::HandsOverAFile(given))
    {
        return 0;
    }
    // Taken as the decoder takes it: the units it was told of, no more.
    const std::u16string name(given.name, given.name + given.nameLength);
    const bool oneLeaf = !name.empty() && name.size() <= engine::kLeafNameMax &&
                         name.find_first_of(u"\\/:") == std::u16string::npos &&
                         name.find(u'\0') == std::u16string::npos;
    if (!oneLeaf || given.file == 0)
    {
        std::fprintf(stderr, "hand-over: taken, but not one leaf and a handle\n");
        std::abort();
    }
    return 0;
}
