#include "fonts.h"

#include <pango/pangocairo.h>

void StartLoadingFonts()
{
    // Pango reads fontconfig's configuration and caches on a thread it
    // starts with its first font map, and the first text measured waits for
    // it: the window's first label waited 6 ms. Made here, the font map is
    // the one GTK takes later (Pango keeps one a thread), and the reading
    // goes on while the toolkit starts and the window is built.
    pango_cairo_font_map_get_default();
}
