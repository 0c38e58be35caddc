// What a decoder process may do: decode from the descriptors it was handed,
// and nothing else. Best effort where the kernel lacks a feature: the
// system call filter alone still keeps a decoder from the desktop.
#pragma once

#include <string>
#include <vector>

namespace engine
{
// For the decoder server and, inherited, every decoder: no new sockets,
// no programs started, no other process read, no namespace or mount
// change; nothing written anywhere, and nothing read but beneath
// `readable` (where GStreamer's plugins and their libraries are).
void ConfineDecoderServer(const std::vector<std::string>& readable);

// For one decoder, on top: no process made (threads only), no signal but
// to itself, and at most `memoryBytes` of address space.
void ConfineDecoder(unsigned long long memoryBytes);
} // namespace engine
