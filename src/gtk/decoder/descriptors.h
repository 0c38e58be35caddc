// Datagrams with descriptors beside them (SCM_RIGHTS), as the window's
// process and the decoder server hand each other files, sockets, memory
// and pidfds.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace engine
{
// Sends `size` bytes and the `count` descriptors `fds` in one datagram;
// false when it was not sent whole.
bool SendWith(int socket, const void* data, size_t size, const int* fds, int count);

// Receives one datagram into `data` (at most `size` bytes) and up to `most`
// descriptors into `fds` (close-on-exec), their number into `count`: the
// datagram's length, 0 at the end, -1 on an error.
ssize_t ReceiveWith(int socket, void* data, size_t size, int* fds, int most, int* count);

// Waits up to `ms` milliseconds for `fd` to have something to read (or to
// hang up); a signal caught meanwhile does not cut the wait short.
bool WaitReadable(int fd, int ms);
} // namespace engine
