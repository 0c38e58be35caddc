// The decoding half's processes. A file a user picks is parsed by GStreamer's
// demuxers and decoders, whose flaws a hostile file can use; they run in a
// process of their own, a fresh one for each file, which holds nothing of
// the desktop's and can end nothing but its own file.
//
// The window's process may not start programs once it runs (its own
// confinement), and forking a process that has threads is unsafe. So a
// small decoder server is forked first thing, while the process has one
// thread and no display, sound server or bus connection, and forks each
// decoder in turn. The server starts GStreamer (and brings its registry
// cache up to date) while the window's process builds its window: a decoder
// finds its plugins listed and loads only those its file needs. Each
// decoder is forked and confined before its file is chosen, and waits for
// it: the file is all that is left to do once the user has picked one.
//
// GStreamer and the C library only: no toolkit, no GTK.
#pragma once

#include <cstdint>

namespace engine
{
// What the window's process asks the decoder server for, with two
// descriptors beside it: its end of the socket pair and the shared memory.
// The answer: a Started, with the new decoder's pidfd beside it where the
// kernel has them.
struct StartDecoder
{
    uint32_t magic = 0x76656c6d; // "velm"
};
struct Started
{
    uint32_t started = 0; // 1 when the decoder runs
};
// The window's first datagram to a decoder, on their socket pair, with the
// file (read-only) beside it: before it, a decoder holds no file and reads
// nothing else; after it, messages follow, both ways.
struct HandOver
{
    uint32_t magic = 0x66696c65; // "file"
};

struct DecoderServer
{
    // The window's end of the socket to the server (see StartDecoder): -1 when there is none, and
    // then no file plays.
    int socket = -1;
    // What the server and its decoders write to their standard error, to be
    // read without blocking: the window passes it on.
    int errors = -1;
    // Comes to its end once the server has started GStreamer, or has failed
    // to: GStreamer's registry cache is then as up to date as it gets.
    int ready = -1;
};

// Forks the decoder server. Before any thread starts, and before GStreamer
// starts in this process.
DecoderServer StartDecoderServer();
} // namespace engine
