// The picture of the Media Foundation engine (media_foundation_backend.cpp):
// the Direct3D device the engine draws with, made on a thread of its own; each
// new frame, drawn by the engine fitted into a texture of the media area's
// size, copied out and painted into the area. The seam: the engine hands in
// its drawing call when a frame may be new (Show) and makes its engines'
// device manager from the device (TakeDevice); nothing here knows the engine
// or Media Foundation.
#pragma once

#include <wx/dc.h>
#include <wx/gdicmn.h>
#include <wx/msw/wrapwin.h>
#include <wx/window.h>

#include <d3d11.h>
#include <wrl/client.h>

#include <cstdint>
#include <functional>
#include <future>
#include <vector>

class EnginePicture
{
public:
    EnginePicture() = default;
    EnginePicture(const EnginePicture&) = delete;
    EnginePicture& operator=(const EnginePicture&) = delete;
    // Waits a little for a device still being made (see the .cpp).
    ~EnginePicture();

    // Starts making the device on a thread of its own: it takes up to a
    // second (0.6 s under Wine), which would otherwise delay the first file.
    // Once it is made, `message` is posted to `window` with `number`.
    void StartDevice(HWND window, UINT message, LPARAM number);

    // Whether the device is still being made.
    bool DevicePending() const
    {
        return pending.valid();
    }

    // The device, once made; null where Direct3D has none (sound only).
    ID3D11Device* TakeDevice();

    // How long the device took to make, in ms; 0 until it is taken.
    long DeviceCostMs() const
    {
        return device.CostMs;
    }

    // The engine's call that draws the frame of this moment into `target`
    // within `shown`, the rest black; false when it drew nothing.
    using Transfer = std::function<bool(ID3D11Texture2D* target, const RECT& shown)>;

    // Has `transfer` draw the whole picture of a `video`-sized frame, as
    // large as `window`'s area allows, centred, and paints it there.
    void Show(wxWindow* window, const wxSize& video, const Transfer& transfer);

    // The last frame, or black where there is none of the area's size.
    void Paint(wxDC& dc, const wxSize& area) const;

    // Forgets the last frame: true when there was one, which the area still
    // shows.
    bool Forget();

private:
    struct Direct3D
    {
        Microsoft::WRL::ComPtr<ID3D11Device> Device;
        Microsoft::WRL::ComPtr<ID3D11DeviceContext> Context;
        long CostMs = 0;

        static Direct3D Make();
    };

    // The texture the engine draws into and its copy the processor reads,
    // both of the area's size.
    bool Surfaces(const wxSize& area);

    std::future<Direct3D> pending;
    Direct3D device;
    Microsoft::WRL::ComPtr<ID3D11Texture2D> target;
    Microsoft::WRL::ComPtr<ID3D11Texture2D> readable;
    wxSize surfaceSize;
    std::vector<uint32_t> picture; // the last frame, fitted, as the area shows it
    wxSize pictureSize;
};
