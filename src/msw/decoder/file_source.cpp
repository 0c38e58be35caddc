/*
 * Wraps an open file handle in a COM stream and has Media Foundation build a byte stream on top of
 * it. Reads and seeks share one position, kept under a mutex, while the size is asked of the file
 * each time. Ownership follows the reference count: the last Release deletes the stream, and that
 * closes the handle.
 */
#include "file_source.h"

#include <mfapi.h>
#include <objidl.h>

#include <atomic>
#include <mutex>

// Windows 7's, in mfplat; MinGW-w64's headers lack it (as Wine's mfidl.h
// declares it).
extern "C" HRESULT WINAPI MFCreateMFByteStreamOnStream(IStream* stream, IMFByteStream** bytes);

namespace engine
{
namespace
{
// A read-only stream over the handle. Media Foundation's wrapper reads it
// from its work queue's threads: each read says where it reads, so that
// no two of them share the handle's file pointer.
class HandleStream final : public IStream
{
public:
    explicit HandleStream(HANDLE file) : file(file) {}

    STDMETHODIMP QueryInterface(REFIID iid, void** object) override
    {
        if (iid == IID_IUnknown || iid == IID_ISequentialStream || iid == IID_IStream)
        {
            *object = static_cast<IStream*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override
    {
        return ++references;
    }
    STDMETHODIMP_(ULONG) Release() override
    {
        const ULONG left = --references;
        if (left == 0)
        {
            delete this;
        }
        return left;
    }

    STDMETHODIMP Read(void* into, ULONG wanted, ULONG* got) override
    {
        std::lock_guard<std::mutex> hold(lock);
        // Offset and OffsetHigh carry the two halves of the 64-bit position: 0x100000010 goes in
        // as 0x10 and 1.
        OVERLAPPED at = {};
        at.Offset = static_cast<DWORD>(position);
        at.OffsetHigh = static_cast<DWORD>(position >> 32);
        DWORD read = 0;
        // At the end of the file ReadFile fails with ERROR_HANDLE_EOF because an offset is given;
        // that counts as zero bytes read.
        if (!ReadFile(file, into, wanted, &read, &at) && GetLastError() != ERROR_HANDLE_EOF)
        {
            read = 0;
        }
        position += read;
        if (got)
        {
            *got = read;
        }
        // A short read still succeeds: 4 bytes wanted at position 8 of a 10-byte file give 2,
        // S_FALSE and position 10.
        return read == wanted ? S_OK : S_FALSE;
    }
    STDMETHODIMP Write(const void*, ULONG, ULONG*) override
    {
        return STG_E_ACCESSDENIED;
    }
    STDMETHODIMP Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* now) override
    {
        std::lock_guard<std::mutex> hold(lock);
        LONGLONG base = 0;
        if (origin == STREAM_SEEK_CUR)
        {
            base = static_cast<LONGLONG>(position);
        }
        else if (origin == STREAM_SEEK_END)
        {
            base = static_cast<LONGLONG>(Size());
        }
        else if (origin != STREAM_SEEK_SET)
        {
            return STG_E_INVALIDFUNCTION;
        }
        // Checked before the position changes, so a refused seek leaves it as it was: from the end
        // of 100 bytes, -10 gives 90 and -101 is refused.
        if (base + move.QuadPart < 0)
        {
            return STG_E_INVALIDFUNCTION;
        }
        position = static_cast<ULONGLONG>(base + move.QuadPart);
        if (now)
        {
            now->QuadPart = position;
        }
        return S_OK;
    }
    STDMETHODIMP SetSize(ULARGE_INTEGER) override
    {
        return STG_E_ACCESSDENIED;
    }
    STDMETHODIMP CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP Commit(DWORD) override
    {
        return S_OK;
    }
    STDMETHODIMP Revert() override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override
    {
        return STG_E_INVALIDFUNCTION;
    }
    STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override
    {
        return STG_E_INVALIDFUNCTION;
    }
    STDMETHODIMP Stat(STATSTG* info, DWORD) override
    {
        *info = {};
        info->type = STGTY_STREAM;
        info->cbSize.QuadPart = Size();
        info->grfMode = STGM_READ | STGM_SHARE_DENY_NONE;
        return S_OK;
    }
    STDMETHODIMP Clone(IStream**) override
    {
        return E_NOTIMPL;
    }

private:
    // Private, so that Release alone destroys the stream, never one holder while others still use
    // it.
    ~HandleStream()
    {
        CloseHandle(file);
    }

    ULONGLONG Size() const
    {
        LARGE_INTEGER size = {};
        return GetFileSizeEx(file, &size) ? static_cast<ULONGLONG>(size.QuadPart) : 0;
    }

    // Starts at one: the reference FileByteStream holds from new until its own Release.
    std::atomic<ULONG> references{1};
    const HANDLE file;
    std::mutex lock;
    ULONGLONG position = 0;
};
} // namespace

IMFByteStream* FileByteStream(HANDLE file, const wchar_t* name)
{
    IStream* stream = new HandleStream(file);
    IMFByteStream* bytes = nullptr;
    const HRESULT made = MFCreateMFByteStreamOnStream(stream, &bytes);
    // From here the byte stream's reference keeps the handle open. If none was taken, this drops
    // the last one and closes the handle, so the caller must not close it in either case.
    stream->Release();
    if (FAILED(made))
    {
        return nullptr;
    }
    IMFAttributes* attributes = nullptr;
    // A byte stream without attributes is still returned, only without the name.
    if (SUCCEEDED(bytes->QueryInterface(IID_IMFAttributes, reinterpret_cast<void**>(&attributes))))
    {
        attributes->SetString(MF_BYTESTREAM_ORIGIN_NAME, name);
        attributes->Release();
    }
    return bytes;
}
} // namespace engine
