#include "msw/media_foundation_picture.h"

#include <wx/dcclient.h>

#include <d3d10.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

using Microsoft::WRL::ComPtr;

EnginePicture::Direct3D EnginePicture::Direct3D::Make()
{
    Direct3D made;
    HMODULE module = LoadLibraryExW(L"d3d11.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    auto create = module ? reinterpret_cast<PFN_D3D11_CREATE_DEVICE>(
                               reinterpret_cast<void*>(GetProcAddress(module, "D3D11CreateDevice")))
                         : nullptr;
    if (!create)
    {
        return made;
    }
    // The graphics card's device where there is one, Windows' software
    // renderer where there is none.
    const UINT flags = D3D11_CREATE_DEVICE_BGRA_SUPPORT | D3D11_CREATE_DEVICE_VIDEO_SUPPORT;
    for (D3D_DRIVER_TYPE type : {D3D_DRIVER_TYPE_HARDWARE, D3D_DRIVER_TYPE_WARP})
    {
        if (SUCCEEDED(create(nullptr, type, nullptr, flags, nullptr, 0, D3D11_SDK_VERSION,
                             made.Device.ReleaseAndGetAddressOf(), nullptr,
                             made.Context.ReleaseAndGetAddressOf())))
        {
            break;
        }
    }
    // The engine's threads and the window's share it.
    ComPtr<ID3D10Multithread> shared;
    if (!made.Device ||
        FAILED(made.Device->QueryInterface(__uuidof(ID3D10Multithread),
                                           reinterpret_cast<void**>(shared.GetAddressOf()))))
    {
        return Direct3D();
    }
    shared->SetMultithreadProtected(TRUE);
    return made;
}

void EnginePicture::StartDevice(HWND window, UINT message, LPARAM number)
{
    // A detached thread, not std::async: that future's destructor waits for
    // the device, and a window closed while it is still being made (up to a
    // second on a cold start) would wait too, past the close watchdog.
    std::promise<Direct3D> made;
    pending = made.get_future();
    std::thread(
        [made = std::move(made), window, message, number]() mutable
        {
            using Clock = std::chrono::steady_clock;
            const Clock::time_point started = Clock::now();
            Direct3D device = Direct3D::Make();
            device.CostMs =
                static_cast<long>((Clock::now() - started) / std::chrono::milliseconds(1));
            made.set_value(std::move(device));
            PostMessageW(window, message, 0, number);
        })
        .detach();
}

EnginePicture::~EnginePicture()
{
    // A process that ends while its device is being made can be killed by
    // Wine instead of exiting (seen as status 137 when the window was closed
    // as soon as it showed). The device is waited for, but never as long as
    // the close watchdog's grace: past it the thread is left to finish alone.
    if (pending.valid())
    {
        pending.wait_for(std::chrono::milliseconds(500));
    }
}

ID3D11Device* EnginePicture::TakeDevice()
{
    device = pending.get();
    return device.Device.Get();
}

void EnginePicture::Show(wxWindow* window, const wxSize& video, const Transfer& transfer)
{
    const wxSize area = window->GetClientSize();
    if (area.x <= 0 || area.y <= 0 || video.x <= 0 || video.y <= 0 || !Surfaces(area))
    {
        return;
    }
    // The whole picture, as large as the area allows, centred.
    const double scale =
        std::min(static_cast<double>(area.x) / video.x, static_cast<double>(area.y) / video.y);
    const LONG shownWidth = std::lround(video.x * scale);
    const LONG shownHeight = std::lround(video.y * scale);
    const LONG left = (area.x - shownWidth) / 2;
    const LONG top = (area.y - shownHeight) / 2;
    const RECT shown = {left, top, left + shownWidth, top + shownHeight};
    if (!transfer(target.Get(), shown))
    {
        return;
    }
    device.Context->CopyResource(readable.Get(), target.Get());
    D3D11_MAPPED_SUBRESOURCE mapped;
    if (FAILED(device.Context->Map(readable.Get(), 0, D3D11_MAP_READ, 0, &mapped)))
    {
        return;
    }
    picture.resize(static_cast<size_t>(area.x) * area.y);
    for (int row = 0; row < area.y; ++row)
    {
        const auto* line = static_cast<const uint8_t*>(mapped.pData) + row * mapped.RowPitch;
        std::copy_n(reinterpret_cast<const uint32_t*>(line), area.x,
                    picture.begin() + static_cast<ptrdiff_t>(row) * area.x);
    }
    device.Context->Unmap(readable.Get(), 0);
    pictureSize = area;
    wxClientDC dc(window);
    Paint(dc, area);
}

bool EnginePicture::Surfaces(const wxSize& area)
{
    if (target && surfaceSize == area)
    {
        return true;
    }
    D3D11_TEXTURE2D_DESC description = {};
    description.Width = area.x;
    description.Height = area.y;
    description.MipLevels = 1;
    description.ArraySize = 1;
    description.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
    description.SampleDesc.Count = 1;
    description.Usage = D3D11_USAGE_DEFAULT;
    description.BindFlags = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
    if (FAILED(
            device.Device->CreateTexture2D(&description, nullptr, target.ReleaseAndGetAddressOf())))
    {
        return false;
    }
    description.Usage = D3D11_USAGE_STAGING;
    description.BindFlags = 0;
    description.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    if (FAILED(device.Device->CreateTexture2D(&description, nullptr,
                                              readable.ReleaseAndGetAddressOf())))
    {
        target.Reset();
        return false;
    }
    surfaceSize = area;
    return true;
}

void EnginePicture::Paint(wxDC& dc, const wxSize& area) const
{
    if (picture.empty() || pictureSize != area)
    {
        dc.SetBackground(*wxBLACK_BRUSH);
        dc.Clear();
        return;
    }
    BITMAPINFO format = {};
    format.bmiHeader.biSize = sizeof(format.bmiHeader);
    format.bmiHeader.biWidth = area.x;
    format.bmiHeader.biHeight = -area.y; // top row first
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    SetDIBitsToDevice(static_cast<HDC>(dc.GetHDC()), 0, 0, area.x, area.y, 0, 0, 0, area.y,
                      picture.data(), &format, DIB_RGB_COLORS);
}

bool EnginePicture::Forget()
{
    const bool shown = !picture.empty();
    picture.clear();
    return shown;
}
