// Which window system GTK and GStreamer's GL video sink draw on. Video in
// the media control has crashed the player under GTK's Wayland backend, so
// where a Wayland session also offers an X server (Xwayland) the player runs
// on that.
#pragma once

// Before the toolkit starts: asks GTK for X11 in a Wayland session that has
// an X server, unless the user chose a backend with GDK_BACKEND.
void PreferX11UnderWayland();
// Once the toolkit has started: takes that request back, so that nothing the
// player starts inherits it.
void ForgetX11Preference();
// Once the toolkit has started: GStreamer's GL video sink draws on the window
// system GTK uses.
void DrawGlVideoOnGtksDisplay();
