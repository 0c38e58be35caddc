// The player gives up, for the rest of its run, what it never needs: writing
// the user's files, starting programs, opening network connections. Every
// file a user picks is parsed by GStreamer's demuxers and decoders; one that
// takes a decoder over inherits only what is left.
//
// Best effort: what the running kernel cannot confine stays as it was, and
// the player starts and plays either way.
#pragma once

#include "image_loaders.h"

// The file system (writes, creations, renames, removals, execution) and,
// where the kernel's Landlock has network rules, TCP. The kernel confines
// the calling thread and the threads it starts from then on, not those that
// run already: first thing, while the process has one thread. What GTK's
// image loading needs (`images`) stays allowed. True when the file system
// rules are in force.
bool ConfineFileSystem(const ImageLoading& images);

// Starting programs (unless `startLoaders`: glycin's image loaders are then
// started, and the file system rules, where the kernel has them, narrow what
// may start to them), new internet and raw sockets, and reading or writing
// other processes (ptrace): for every thread, so it can come once the toolkit
// and GStreamer have started.
void ConfineSystemCalls(bool startLoaders);

#ifdef WXVELMORA_NO_MAIN
// Whether the application class confines the process as it starts, for the
// programs that start the toolkit through it from a main() of their own
// (the player's own main always does): set before the toolkit starts.
extern bool confineAtStart;
#endif
