#include "test_process.h"
#include "media.h"

#include <cstdlib>

// Read by a sanitizer build only; the player processes tests start get the
// same settings through the environment.
#define LSAN_SETTINGS "suppressions=" WXVELMORA_SANITIZER_SUPPRESSIONS ":print_suppressions=0"
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=1:malloc_context_size=20";
}
extern "C" const char* __lsan_default_options()
{
    return LSAN_SETTINGS;
}
extern "C" const char* __ubsan_default_options()
{
    return "print_stacktrace=1";
}

void PrepareTestProcess()
{
    setenv("GST_REGISTRY_1_0", (Media::Dir() + "/gst-registry.bin").c_str(), 0);
    setenv("LSAN_OPTIONS", LSAN_SETTINGS, 0);
}
