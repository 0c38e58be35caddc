// Just enough of Windows for the window's side of the Windows decoder
// boundary (src/msw/engine/decoder_client.cpp) to build and run on Linux
// for its fuzz target: a pipe's handle is a stream socket's descriptor, and
// ending a process is the fuzz target's (window_side_msw.cpp).
#pragma once

#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

using HANDLE = void*;
using DWORD = uint32_t;
using UINT = unsigned;
using BOOL = int;

inline int DescriptorOf(HANDLE handle)
{
    return static_cast<int>(reinterpret_cast<intptr_t>(handle)) - 1;
}

inline HANDLE HandleOf(int fd)
{
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(fd) + 1);
}

inline BOOL ReadFile(HANDLE pipe, void* into, DWORD size, DWORD* read, void*)
{
    const ssize_t length = recv(DescriptorOf(pipe), into, size, 0);
    *read = length > 0 ? static_cast<DWORD>(length) : 0;
    return length >= 0;
}

inline BOOL WriteFile(HANDLE pipe, const void* data, DWORD size, DWORD* written, void*)
{
    const ssize_t length = send(DescriptorOf(pipe), data, size, MSG_NOSIGNAL);
    *written = length > 0 ? static_cast<DWORD>(length) : 0;
    return length >= 0;
}

BOOL TerminateProcess(HANDLE process, UINT status);
