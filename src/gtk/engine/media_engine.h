// The media engine behind the toolkit's media control (GStreamer), tuned for
// this process at start-up.
#pragma once

// Keeps the memory of the engine's many short-lived threads from piling up.
// First thing, before any thread starts.
void CapMallocArenas();

// Starts GStreamer before the media control does, so that the choice of
// video sink is the player's: the full-screen sink is left out and the media
// area's own sink is offered; and forks the server of the decoder processes
// while the process has one thread. First, before the toolkit starts.
void StartMediaEngine();
