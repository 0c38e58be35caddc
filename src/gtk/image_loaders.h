// What GTK's images need of the confined player where gdk-pixbuf loads them
// through glycin (gdk-pixbuf 2.44 on: Debian 14, Ubuntu 26.04, Fedora 43).
// There every image GTK shows, the file chooser's icons among them, is
// written to a temporary file and decoded by a loader program glycin starts,
// and GTK aborts when even its "image-missing" icon cannot be loaded.
//
// Where glycin's loaders are not installed, nothing here changes anything.
#pragma once

struct ImageLoading
{
    // The folder the temporary files go to (TMPDIR points there), and the
    // one it is made in, whose contents the player may remove: empty when
    // none was made.
    const char* temporaryFolder = nullptr;
    const char* temporaryParent = nullptr;
    // The folder of glycin's loader programs, and the dynamic loader they
    // start through (an ELF program's interpreter is started too).
    const char* loaders = nullptr;
    const char* interpreter = nullptr;
};

// Where glycin's loaders are installed, makes a temporary folder of the
// player's own under $XDG_RUNTIME_DIR (or, without it, in the temporary
// folder) and points TMPDIR at it. Before the
// file system is confined (its rules name the folders) and before the first
// thread (GLib reads TMPDIR once).
ImageLoading PrepareImageLoading();

// Once the file system rules are in force: glycin's own sandbox (bubblewrap)
// cannot start inside them, since it mounts, so the loaders start without
// it and run under the player's rules and system-call filter instead, which
// they inherit. Before the first thread.
void LoadImagesUnderThePlayersConfinement(const ImageLoading& images);

// Removes the temporary folder and what is in it; at the end.
void RemoveTemporaryFolder();
