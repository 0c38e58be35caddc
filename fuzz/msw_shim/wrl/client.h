// The COM pointer the Windows output holds its device by, for the fuzz
// target's stand-ins (msw_shim/windows.h).
#pragma once

namespace Microsoft
{
namespace WRL
{
template <typename T> class ComPtr
{
public:
    ComPtr() = default;
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ~ComPtr()
    {
        Reset();
    }
    T** GetAddressOf()
    {
        return &held;
    }
    T* operator->() const
    {
        return held;
    }
    explicit operator bool() const
    {
        return held != nullptr;
    }
    void Reset()
    {
        if (held)
        {
            held->Release();
            held = nullptr;
        }
    }

private:
    T* held = nullptr;
};
} // namespace WRL
} // namespace Microsoft

#define IID_PPV_ARGS(pointer)                                                                      \
    ::Microsoft::WRL::NameOf(*(pointer)), reinterpret_cast<void**>(pointer)
