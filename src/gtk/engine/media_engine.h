// The media engine behind the toolkit's media control (GStreamer), tuned for
// this process at start-up.
#pragma once

// Keeps the memory of the engine's many short-lived threads from piling up.
// First thing, before any thread starts.
void CapMallocArenas();

// Forks the server of the decoder processes while the process has one
// thread; the server starts GStreamer in its own process meanwhile. First,
// before the toolkit starts.
void StartMediaEngine();

// Starts GStreamer in this process once the decoder server has started its
// own (waiting up to kServerStartLimitMs), so that it only reads the
// registry cache the server brought up to date: the confined window could
// neither run the plugin scanner nor write the cache. Once; later calls say
// how the first went.
// Not before the window's first paint, which it would hold up by as long as
// the media control of a bare window takes to make.
bool StartOutputGStreamer();
constexpr int kServerStartLimitMs = 20000;

// Takes out of this process's registry the plugins the window's half of the
// engine does not use (the decoding half has its own): about 1.3 MiB. Not
// in a program that uses GStreamer for more (the tests make media with it).
void KeepOnlyTheOutputPlugins();
