// WASAPI's interfaces and the sound format the Windows output uses, for the
// fuzz target's stand-ins (msw_shim/windows.h).
#pragma once

#include <windows.h>

#define WAVE_FORMAT_EXTENSIBLE 0xFFFE
#define SPEAKER_FRONT_LEFT 0x1
#define SPEAKER_FRONT_RIGHT 0x2
#define AUDCLNT_STREAMFLAGS_EVENTCALLBACK 0x00040000

struct WAVEFORMATEX
{
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    // Bytes in one frame over all channels: 2 channels of 16 bits make 4, and at 48000 frames a
    // second nAvgBytesPerSec is 192000.
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;
};

struct WAVEFORMATEXTENSIBLE
{
    // Stays first, so that a pointer to it, which is what Initialize takes, is also the address of
    // the whole struct.
    WAVEFORMATEX Format;
    union
    {
        WORD wValidBitsPerSample;
    } Samples;
    DWORD dwChannelMask;
    GUID SubFormat;
};

enum AUDCLNT_SHAREMODE
{
    AUDCLNT_SHAREMODE_SHARED
};

struct IAudioRenderClient
{
    virtual HRESULT GetBuffer(UINT32 frames, BYTE** into) = 0;
    virtual HRESULT ReleaseBuffer(UINT32 frames, DWORD flags) = 0;
    // ComPtr calls this once when it lets go; there is no virtual destructor to delete through.
    virtual unsigned long Release() = 0;
};

struct IAudioClient
{
    virtual HRESULT Initialize(AUDCLNT_SHAREMODE, DWORD flags, REFERENCE_TIME buffer,
                               REFERENCE_TIME, const WAVEFORMATEX* format, const GUID*) = 0;
    virtual HRESULT SetEventHandle(HANDLE event) = 0;
    virtual HRESULT GetBufferSize(UINT32* frames) = 0;
    virtual HRESULT GetService(REFIID interface, void** made) = 0;
    // Frames still queued: with a buffer of 960 and 240 queued, GetBuffer may be asked for 720.
    virtual HRESULT GetCurrentPadding(UINT32* frames) = 0;
    virtual HRESULT Start() = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT Reset() = 0;
    virtual unsigned long Release() = 0;
};

namespace Microsoft
{
namespace WRL
{
// The argument only picks the overload, so a null pointer will do. The text must match the
// interface's spelling, which __uuidof turns into the same string.
inline REFIID NameOf(IAudioRenderClient*)
{
    return "IAudioRenderClient";
}
} // namespace WRL
} // namespace Microsoft
