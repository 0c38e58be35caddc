// The one file a decoder reads: the handle the window's process opened
// read-only and handed over, as a Media Foundation byte stream. The decoder
// has no path to open anything else by; the file's leaf name only tells
// Media Foundation which type to try first, as it would from the path.
#pragma once

#include <windows.h>

#include <mfobjects.h>

namespace engine
{
// A byte stream over `file`, which stays open as long as the stream lives;
// null when Media Foundation cannot make one.
IMFByteStream* FileByteStream(HANDLE file, const wchar_t* name);
} // namespace engine
