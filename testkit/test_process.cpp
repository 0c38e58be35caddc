#include "test_process.h"
#include "failure.h"
#include "media.h"

#include <glib.h>

#include <cstdlib>
#include <string>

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

namespace
{
// What a library reports of its own fault, not of the player's, each with
// where it comes from. Matched whole, domain and message (the message as a
// GLib pattern: * for the numbers a run picks).
const struct
{
    const char* domain;
    const char* message;
} kLibraryFaults[] = {
    // GTK 3.24's file chooser, shown again after a Cancel: Ctrl+L moves the
    // focus to its location bar before the bar is realized, and the key's
    // release then goes to it. The bar opens and takes what is typed.
    {"Gtk", "gtk_widget_event: assertion 'WIDGET_REALIZED_FOR_EVENT (widget, event)' failed"},
    // GStreamer 1.26's urisourcebin (playbin3's), when a file is loaded again
    // while its last load is being taken down, removes one of its pads twice.
    // The file plays.
    {"GStreamer", "Padname '':src_* does not belong to element urisourcebin* when removing"},
};

// A critical is a broken promise between the player's objects and the
// libraries (a property a sink lacks, a call on an object in the wrong
// state), and a warning one that GLib could still paper over: both fail the
// running test, from whichever thread they come. They are still printed.
GLogWriterOutput FailOnCriticalOrWarning(GLogLevelFlags level, const GLogField* fields, gsize count,
                                         gpointer data)
{
    if (level & (G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING))
    {
        std::string domain = "?", message;
        for (gsize i = 0; i < count; ++i)
        {
            const std::string key = fields[i].key;
            const char* value = static_cast<const char*>(fields[i].value);
            if (fields[i].length < 0 && (key == "GLIB_DOMAIN" || key == "MESSAGE"))
            {
                (key == "MESSAGE" ? message : domain) = value;
            }
        }
        bool known = false;
        for (const auto& fault : kLibraryFaults)
        {
            known = known || (domain == fault.domain &&
                              g_pattern_match_simple(fault.message, message.c_str()));
        }
        if (!known)
        {
            ReportFailure(std::string(level & G_LOG_LEVEL_CRITICAL ? "critical" : "warning") +
                          " from " + domain + ": " + message);
        }
    }
    return g_log_writer_default(level, fields, count, data);
}
} // namespace

void PrepareTestProcess()
{
    g_log_set_writer_func(FailOnCriticalOrWarning, nullptr, nullptr);
    // The players tests start end at their first critical: a test that
    // expects them to end well then fails.
    setenv("G_DEBUG", "fatal-criticals", 0);
    setenv("GST_REGISTRY_1_0", (Media::Dir() + "/gst-registry.bin").c_str(), 0);
    setenv("LSAN_OPTIONS", LSAN_SETTINGS, 0);
}
