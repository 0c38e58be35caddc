#include "refusals.h"

#include <glib.h>

#include <cstring>

namespace
{
gchar* recentFiles; // the list's path in quotes, as GTK's warnings name it
gchar* runtimeFolder;

const char* Field(const GLogField* fields, gsize count, const char* key)
{
    for (gsize i = 0; i < count; ++i)
    {
        if (fields[i].length < 0 && std::strcmp(fields[i].key, key) == 0)
        {
            return static_cast<const char*>(fields[i].value);
        }
    }
    return "";
}

bool Refusal(const GLogField* fields, gsize count)
{
    const char* domain = Field(fields, count, "GLIB_DOMAIN");
    const char* message = Field(fields, count, "MESSAGE");
    // "Attempting to store changes into '<list>', but failed: ..." and
    // "Attempting to set the permissions of '<list>', but failed: ...".
    if (std::strcmp(domain, "Gtk") == 0)
    {
        return g_str_has_prefix(message, "Attempting to ") && std::strstr(message, recentFiles);
    }
    // "atk-bridge: Couldn't listen on dbus server: Failed to bind socket
    // "<runtime folder>/at-spi2-socket-<pid>": Permission denied" (for a
    // user other than root the socket is in a folder at-spi2-XXXXXX there).
    return !*domain && g_str_has_prefix(message, "atk-bridge: Couldn't listen on dbus server: ") &&
           std::strstr(message, runtimeFolder);
}

GLogWriterOutput LeaveOutRefusals(GLogLevelFlags level, const GLogField* fields, gsize count,
                                  gpointer data)
{
    if ((level & G_LOG_LEVEL_WARNING) && Refusal(fields, count))
    {
        return G_LOG_WRITER_HANDLED;
    }
    return g_log_writer_default(level, fields, count, data);
}
} // namespace

void LeaveRefusalsOutOfTheLog()
{
    gchar* list = g_build_filename(g_get_user_data_dir(), "recently-used.xbel", nullptr);
    recentFiles = g_strdup_printf("'%s'", list);
    g_free(list);
    runtimeFolder = g_strdup_printf("\"%s/at-spi2-", g_get_user_runtime_dir());
    g_log_set_writer_func(LeaveOutRefusals, nullptr, nullptr);
}
