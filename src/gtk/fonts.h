// The fonts the window's text is drawn in.
#pragma once

// Starts reading the font configuration (fontconfig's, through Pango) on a
// thread of Pango's own, so that it is ready by the time the window's
// first label is measured. Once the toolkit has started, and after the
// last change to the environment: that thread reads it, and a change made
// meanwhile (the toolkit's own, at its start) can crash it.
void StartLoadingFonts();
