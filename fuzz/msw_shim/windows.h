// Just enough of Windows for the window's side of the Windows decoder
// boundary (src/msw/engine/decoder_client.cpp and output.cpp) to build and
// run on Linux for its fuzz target: a pipe's handle is a stream socket's
// descriptor; ending a process, the sound device and the event it signals
// are the fuzz target's (window_side_msw.cpp).
#pragma once

#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

using HANDLE = void*;
using DWORD = uint32_t;
using WORD = uint16_t;
using UINT = unsigned;
using UINT32 = uint32_t;
using BYTE = uint8_t;
using BOOL = int;
using HRESULT = int32_t;
using REFERENCE_TIME = int64_t;
// Interfaces and classes are known by their names.
using REFIID = const char*;

#define FALSE 0
#define TRUE 1
#define S_OK 0
#define E_FAIL static_cast<HRESULT>(0x80004005)
#define SUCCEEDED(hr) ((hr) >= 0)
#define FAILED(hr) ((hr) < 0)
#define __uuidof(x) #x
#define COINIT_MULTITHREADED 0
#define CLSCTX_ALL 0x17

struct GUID
{
    uint32_t Data1;
    uint16_t Data2, Data3;
    uint8_t Data4[8];
};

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

HRESULT CoInitializeEx(void*, DWORD);
void CoUninitialize();
HRESULT CoCreateInstance(REFIID type, void*, DWORD, REFIID interface, void** made);
HANDLE CreateEventW(void*, BOOL, BOOL, const wchar_t*);
DWORD WaitForSingleObject(HANDLE event, DWORD ms);
BOOL CloseHandle(HANDLE handle);
