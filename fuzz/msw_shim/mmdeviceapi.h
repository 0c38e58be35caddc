// The sound devices' interfaces the Windows output uses, for the fuzz
// target's stand-ins (msw_shim/windows.h).
#pragma once

#include "audioclient.h"

enum EDataFlow
{
    eRender
};
enum ERole
{
    eConsole
};

struct IMMDevice
{
    virtual HRESULT Activate(REFIID interface, DWORD, void*, void** made) = 0;
    virtual unsigned long Release() = 0;
};

struct IMMDeviceEnumerator
{
    virtual HRESULT GetDefaultAudioEndpoint(EDataFlow, ERole, IMMDevice** device) = 0;
    virtual unsigned long Release() = 0;
};

// The class that makes an IMMDeviceEnumerator.
struct MMDeviceEnumerator;

namespace Microsoft
{
namespace WRL
{
inline REFIID NameOf(IMMDeviceEnumerator*)
{
    return "IMMDeviceEnumerator";
}
} // namespace WRL
} // namespace Microsoft
