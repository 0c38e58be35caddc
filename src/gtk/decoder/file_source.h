// A GStreamer source that reads a file from a descriptor with pread(), for
// the decoding half: it has no name to open and opens nothing. Unlike
// GStreamer's fdsrc it offers random access (pull mode), which demuxers need
// to read a file the way they do from its name: an Ogg file's chained parts,
// say, or an MP4 file's index at its end.
#pragma once

#include <gst/gst.h>

namespace engine
{
// A source reading `fd`, which stays the caller's; null when GStreamer has
// no base source.
GstElement* MakeFileSource(int fd);
} // namespace engine
