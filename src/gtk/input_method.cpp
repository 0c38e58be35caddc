/*
 * Creates IBus's per-user folder only if its module lies beside the loaded GTK library.
 */
#include "input_method.h"

#include <gtk/gtk.h>

#include <dlfcn.h>

void MakeInputMethodFolder()
{
    // GTK's modules are beside its library, in gtk-3.0/3.0.0/immodules.
    Dl_info gtk;
    // A GTK function's address reveals which file the library was loaded from.
    if (!dladdr(reinterpret_cast<void*>(&gtk_init), &gtk) || !gtk.dli_fname)
    {
        return;
    }
    gchar* library = g_path_get_dirname(gtk.dli_fname);
    gchar* module =
        g_build_filename(library, "gtk-3.0", "3.0.0", "immodules", "im-ibus.so", nullptr);
    if (g_file_test(module, G_FILE_TEST_EXISTS))
    {
        gchar* folder = g_build_filename(g_get_user_config_dir(), "ibus", "bus", nullptr);
        // An existing folder keeps its mode; 0700 applies only to those made here.
        g_mkdir_with_parents(folder, 0700);
        g_free(folder);
    }
    g_free(module);
    g_free(library);
}
