// The media control's engine on Windows: Media Foundation's media engine.
//
// It plays what Windows itself plays: MP4, M4A, MOV and 3GP (H.264, AAC),
// MP3, WAV, WMA and WMV, AVI, ADTS, FLAC, ALAC and Matroska, and Opus,
// Vorbis, VP8 and VP9 where the Store's media extensions are installed. The
// DirectShow engine (directshow_backend.cpp) reads far fewer containers and
// stays as the fallback where Media Foundation is missing: Windows 7 without
// the engine, and the N editions without their Media Feature Pack. So that the
// program starts there too, nothing of Media Foundation or Direct3D is
// imported: both are loaded when the control is made.
//
// The engine runs on threads of its own and announces what it does through a
// callback; the callback only posts to the control's window, and the answer
// is read on the window's thread. The picture comes in "frame server" mode
// (Wine ignores the engine's own window mode): the timer asks the engine for
// a new frame and, when there is one, hands its drawing call to the picture
// (media_foundation_picture.h: the Direct3D device, the fitted frame, the
// painting); each engine gets the device manager made from the picture's
// device. That is the whole seam between the two.
//
// The toolkit tries its engines in the order of its class table, which files
// a class by the sum of its name's characters: this name comes before the
// DirectShow engine's, which comes before the toolkit's own.
#include <wx/dcclient.h>
#include "msw/engine_backend.h"
#include "msw/media_foundation_picture.h"

#include <wx/mediactrl.h>
#include <wx/msw/wrapwin.h>
#include <wx/timer.h>

#include <d3d11.h>
#include <wrl/client.h>

#include "msw/media_engine_interfaces.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace
{
using Microsoft::WRL::ComPtr;

// The engine's callback posts the first to the media control's window, the
// thread that makes the Direct3D device the second.
constexpr UINT kEngineNotify = WM_APP + 0x4D46;
constexpr UINT kDeviceReady = WM_APP + 0x4D47;

// How often a playing video is asked for a new frame: above the 50 and 60
// frames per second of video, below a 60 Hz screen's refresh.
constexpr int kFrameCheckMs = 10;

// Media Foundation, loaded at run time.
struct MediaFoundation
{
    decltype(&MFStartup) Startup = nullptr;
    decltype(&MFShutdown) Shutdown = nullptr;
    decltype(&MFCreateAttributes) CreateAttributes = nullptr;
    decltype(&MFCreateDXGIDeviceManager) CreateDXGIDeviceManager = nullptr;

    static const MediaFoundation& Get()
    {
        static const MediaFoundation loaded = Load();
        return loaded;
    }

    bool Present() const
    {
        return Startup && Shutdown && CreateAttributes && CreateDXGIDeviceManager;
    }

private:
    static MediaFoundation Load()
    {
        MediaFoundation found;
        if (HMODULE module = LoadLibraryExW(L"mfplat.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32))
        {
            found.Startup = Function<decltype(&MFStartup)>(module, "MFStartup");
            found.Shutdown = Function<decltype(&MFShutdown)>(module, "MFShutdown");
            found.CreateAttributes =
                Function<decltype(&MFCreateAttributes)>(module, "MFCreateAttributes");
            found.CreateDXGIDeviceManager =
                Function<decltype(&MFCreateDXGIDeviceManager)>(module, "MFCreateDXGIDeviceManager");
        }
        return found;
    }

    template <class Pointer> static Pointer Function(HMODULE module, const char* name)
    {
        return reinterpret_cast<Pointer>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    }
};

// Engines being shut down on threads of their own (see Retire). Never freed:
// a thread may still be at it when the process ends.
struct Retirements
{
    std::mutex Mutex;
    std::condition_variable Done;
    int Running = 0;

    static Retirements& Get()
    {
        static Retirements* retirements = new Retirements;
        return *retirements;
    }
};

// Shutting an engine down waits for its source and session to stop. Wine 8's
// engine can deadlock there when a video frame is delivered at that moment:
// it holds its own lock while it waits for the source, and the delivery waits
// for that lock (seen once in about ten runs of the suite, the window hung for
// good). The engine is paused, then shut down and released on a thread of
// its own, so that the window never waits for it.
void Retire(ComPtr<IMFMediaEngine> engine)
{
    engine->Pause();
    Retirements& retirements = Retirements::Get();
    {
        std::lock_guard<std::mutex> lock(retirements.Mutex);
        ++retirements.Running;
    }
    std::thread(
        [engine = std::move(engine), &retirements]() mutable
        {
            const bool initialised = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
            engine->Shutdown();
            engine.Reset();
            if (initialised)
            {
                CoUninitialize();
            }
            std::lock_guard<std::mutex> lock(retirements.Mutex);
            --retirements.Running;
            retirements.Done.notify_all();
        })
        .detach();
}

// Whether every retired engine is shut down, waiting at most `bound` for it.
bool AllRetired(std::chrono::milliseconds bound)
{
    Retirements& retirements = Retirements::Get();
    std::unique_lock<std::mutex> lock(retirements.Mutex);
    return retirements.Done.wait_for(lock, bound, [&] { return retirements.Running == 0; });
}

// The engine's callback. It runs on the engine's threads and only posts the
// event, with the number of the engine it came from, to the control's window.
class EngineNotice final : public IMFMediaEngineNotify
{
public:
    EngineNotice(HWND window, LPARAM engine) : window(window), engine(engine) {}

    STDMETHODIMP QueryInterface(REFIID iid, void** object) override
    {
        if (iid == IID_IUnknown || iid == IID_IMFMediaEngineNotify)
        {
            *object = static_cast<IMFMediaEngineNotify*>(this);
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

    STDMETHODIMP EventNotify(DWORD event, DWORD_PTR WXUNUSED(first),
                             DWORD WXUNUSED(second)) override
    {
        PostMessageW(window, kEngineNotify, event, engine);
        return S_OK;
    }

private:
    std::atomic<ULONG> references{1};
    const HWND window;
    const LPARAM engine;
};
} // namespace

class wxMFMediaEngineBackend : public wxMSWEngineBackend
{
public:
    using wxMSWEngineBackend::Load;

    ~wxMFMediaEngineBackend() override
    {
        picture.Forget(); // the control is going: nothing left to repaint
        Close();
        Notices::TakeBack(deviceNumber);
        // Media Foundation is shut down after the last engine. The window is
        // closing and its watchdog counts: no waiting for engines still
        // being shut down (or stuck in Wine's deadlock); they keep Media
        // Foundation up until the process ends.
        if (m_ctrl && AllRetired(std::chrono::milliseconds(0)))
        {
            manager.Reset();
            factory.Reset();
            MediaFoundation::Get().Shutdown();
        }
    }

    bool CreateControl(wxControl* ctrl, wxWindow* parent, wxWindowID id, const wxPoint& pos,
                       const wxSize& size, long style, const wxValidator& validator,
                       const wxString& name) override
    {
        // Without the media engine the toolkit goes on to its next backend.
        const MediaFoundation& platform = MediaFoundation::Get();
        if (!platform.Present() || FAILED(platform.Startup(MF_VERSION, MFSTARTUP_FULL)))
        {
            return false;
        }
        if (FAILED(CoCreateInstance(CLSID_MFMediaEngineClassFactory, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_IMFMediaEngineClassFactory,
                                    reinterpret_cast<void**>(factory.GetAddressOf()))) ||
            !ctrl->wxControl::Create(parent, id, pos, size, style, validator, name))
        {
            factory.Reset();
            platform.Shutdown();
            return false;
        }
        m_ctrl = wxStaticCast(ctrl, wxMediaCtrl);
        m_ctrl->SetBackgroundColour(*wxBLACK);
        m_ctrl->Bind(wxEVT_PAINT, &wxMFMediaEngineBackend::OnPaint, this);
        m_ctrl->Bind(wxEVT_ERASE_BACKGROUND, [](wxEraseEvent&) {});
        frames.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { ShowNewFrame(); });
        static const bool registered =
            wxWindow::MSWRegisterMessageHandler(kEngineNotify, OnNotify) &&
            wxWindow::MSWRegisterMessageHandler(kDeviceReady, OnNotify);
        wxUnusedVar(registered);
        deviceNumber = Notices::Give(this);
        picture.StartDevice(m_ctrl->GetHWND(), kDeviceReady, deviceNumber);
        return true;
    }

    bool PictureDeviceMade() const override
    {
        return !picture.DevicePending();
    }

    long PictureDeviceCostMs() const override
    {
        return picture.DeviceCostMs();
    }

    bool Load(const wxString& fileName) override
    {
        Close();
        file = fileName;
        // While the device is still being made, the engine starts when it is
        // there (TakeDevice): loading never waits for it.
        if (!file.empty() && (picture.DevicePending() || StartEngine()))
        {
            return true;
        }
        // Every load is answered: loaded, or stopped with nothing loaded.
        QueueStopEvent();
        return false;
    }

    bool Play() override
    {
        if (!engine)
        {
            return false;
        }
        // Asked before the engine can play (start pressed during a reload):
        // played when it can.
        if (ready && FAILED(engine->Play()))
        {
            return false;
        }
        playWhenReady = !ready;
        state = wxMEDIASTATE_PLAYING;
        if (hasVideo)
        {
            frames.Start(kFrameCheckMs);
        }
        QueuePlayEvent();
        return true;
    }

    bool Pause() override
    {
        if (!engine || (ready && FAILED(engine->Pause())))
        {
            return false;
        }
        playWhenReady = false;
        frames.Stop();
        state = wxMEDIASTATE_PAUSED;
        QueuePauseEvent();
        return true;
    }

    bool SetPosition(wxLongLong where) override
    {
        return engine && ready && SUCCEEDED(engine->SetCurrentTime(where.ToDouble() / 1000.0));
    }

    wxLongLong GetPosition() override
    {
        return engine && ready ? Milliseconds(engine->GetCurrentTime()) : 0;
    }

    wxLongLong GetDuration() override
    {
        return engine && ready ? Milliseconds(engine->GetDuration()) : 0;
    }

    void Move(int WXUNUSED(x), int WXUNUSED(y), int WXUNUSED(width), int WXUNUSED(height)) override
    {
        // The next frame is drawn at the area's new size.
        picture.Forget();
        m_ctrl->Refresh(false);
    }

    wxSize GetVideoSize() const override
    {
        return videoSize;
    }

    double GetPlaybackRate() override
    {
        return engine ? engine->GetPlaybackRate() : 1.0;
    }

    bool SetPlaybackRate(double rate) override
    {
        return engine && SUCCEEDED(engine->SetPlaybackRate(rate));
    }

    bool SetVolume(double value) override
    {
        // The engine's volume is linear amplitude, as the control's is. Kept
        // for the next file when nothing is loaded.
        volume = std::clamp(value, 0.0, 1.0);
        if (engine)
        {
            engine->SetVolume(volume);
        }
        return true;
    }

private:
    // The device's thread and every engine made report under a number of
    // their own (see NoticeNumbers): an event still queued for an engine that
    // is gone, or for a backend that is gone, is dropped.
    using Notices = NoticeNumbers<wxMFMediaEngineBackend>;

    static bool OnNotify(wxWindowMSW* WXUNUSED(window), WXUINT message, WXWPARAM wParam,
                         WXLPARAM lParam)
    {
        wxMFMediaEngineBackend* backend = Notices::Find(lParam);
        if (!backend)
        {
            return true;
        }
        if (message == kDeviceReady)
        {
            backend->TakeDevice();
        }
        else
        {
            backend->HandleEngineEvent(static_cast<DWORD>(wParam));
        }
        return true;
    }

    static wxLongLong Milliseconds(double seconds)
    {
        return std::isfinite(seconds) ? wxLongLong(std::llround(seconds * 1000.0)) : 0;
    }

    // A new engine on `file`. It answers the load through its callback.
    bool StartEngine()
    {
        const MediaFoundation& platform = MediaFoundation::Get();
        ComPtr<IMFAttributes> attributes;
        if (FAILED(platform.CreateAttributes(attributes.GetAddressOf(), 3)))
        {
            return false;
        }
        const LPARAM number = Notices::Give(this);
        ComPtr<IMFMediaEngineNotify> notice;
        notice.Attach(new EngineNotice(m_ctrl->GetHWND(), number));
        attributes->SetUnknown(MF_MEDIA_ENGINE_CALLBACK, notice.Get());
        if (manager)
        {
            attributes->SetUnknown(MF_MEDIA_ENGINE_DXGI_MANAGER, manager.Get());
            attributes->SetUINT32(MF_MEDIA_ENGINE_VIDEO_OUTPUT_FORMAT, DXGI_FORMAT_B8G8R8A8_UNORM);
        }
        BSTR source = SysAllocString(file.wc_str());
        const bool started = source && SUCCEEDED(factory->CreateInstance(0, attributes.Get(),
                                                                         engine.GetAddressOf()));
        if (started)
        {
            engineNumber = number;
            engine->SetVolume(volume);
            engine->SetPreload(MF_MEDIA_ENGINE_PRELOAD_AUTOMATIC);
        }
        else
        {
            Notices::TakeBack(number);
        }
        const bool loading = started && SUCCEEDED(engine->SetSource(source));
        SysFreeString(source);
        if (!loading)
        {
            Close();
        }
        return loading;
    }

    // The device is made: the engine's Direct3D device manager is made from
    // it (none where Direct3D has no device: sound only), and a file that
    // waited for it is loaded.
    void TakeDevice()
    {
        Notices::TakeBack(deviceNumber);
        ID3D11Device* device = picture.TakeDevice();
        UINT token = 0;
        if (device && (FAILED(MediaFoundation::Get().CreateDXGIDeviceManager(
                           &token, manager.GetAddressOf())) ||
                       FAILED(manager->ResetDevice(device, token))))
        {
            manager.Reset();
        }
        if (!file.empty() && !engine && !StartEngine())
        {
            QueueStopEvent();
        }
    }

    void HandleEngineEvent(DWORD event)
    {
        switch (event)
        {
        case MF_MEDIA_ENGINE_EVENT_CANPLAY:
            if (ready)
            {
                break;
            }
            ready = true;
            hasVideo = engine->HasVideo();
            if (hasVideo)
            {
                DWORD width = 0;
                DWORD height = 0;
                engine->GetNativeVideoSize(&width, &height);
                videoSize = wxSize(width, height);
            }
            if (playWhenReady)
            {
                Play();
            }
            if (!reloading)
            {
                NotifyMovieLoaded();
            }
            reloading = false;
            break;
        case MF_MEDIA_ENGINE_EVENT_ENDED:
            // As the toolkit's other backends do at the end: a stop the
            // application may veto, back to the start, then "finished".
            if (SendStopEvent())
            {
                StopAndRewind();
                QueueFinishEvent();
            }
            break;
        case MF_MEDIA_ENGINE_EVENT_ERROR:
            if (!ready)
            {
                // The file is refused: no loaded notice comes, and nothing
                // is left loaded. The engine has already taken down the
                // source it failed to open, and Wine 8's engine takes it down
                // a second time on Shutdown or its last Release: a crash in
                // the source's Shutdown (seen once, on random bytes named
                // .mp3). Such an engine holds next to nothing: it is let go
                // without either.
                Notices::TakeBack(engineNumber);
                engine->Pause();
                engine.Detach();
                Close();
                QueueStopEvent();
            }
            break;
        default:
            break;
        }
    }

    bool StopAndRewind() override
    {
        if (!engine)
        {
            return false;
        }
        frames.Stop();
        playWhenReady = false;
        state = wxMEDIASTATE_STOPPED;
        if (!ready)
        {
            return true;
        }
        engine->Pause();
        if (engine->SetCurrentTime(0.0) == E_NOTIMPL)
        {
            // Wine's engine cannot seek, and stays silent when played again
            // after its end: a fresh engine on the same file starts at the
            // beginning, without a second loaded notice.
            const wxString same = file;
            Close();
            file = same;
            reloading = true;
            if (!StartEngine())
            {
                reloading = false;
                return false;
            }
        }
        return true;
    }

    void Close()
    {
        frames.Stop();
        if (engine)
        {
            Notices::TakeBack(engineNumber);
            Retire(std::move(engine));
        }
        ready = false;
        reloading = false;
        playWhenReady = false;
        hasVideo = false;
        videoSize = wxSize();
        state = wxMEDIASTATE_STOPPED;
        file.clear();
        if (picture.Forget())
        {
            m_ctrl->Refresh(false);
        }
    }

    // Asks the engine for the frame of this moment; if it is new, draws it,
    // fitted, into the media area.
    void ShowNewFrame()
    {
        LONGLONG presentationTime = 0;
        if (!engine || !manager || engine->OnVideoStreamTick(&presentationTime) != S_OK)
        {
            return;
        }
        picture.Show(m_ctrl, videoSize,
                     [this](ID3D11Texture2D* target, const RECT& shown)
                     {
                         const MFARGB black = {0, 0, 0, 255};
                         return SUCCEEDED(
                             engine->TransferVideoFrame(target, nullptr, &shown, &black));
                     });
    }

    void OnPaint(wxPaintEvent& WXUNUSED(event))
    {
        wxPaintDC dc(m_ctrl);
        picture.Paint(dc, m_ctrl->GetClientSize());
    }

    ComPtr<IMFMediaEngineClassFactory> factory;
    ComPtr<IMFMediaEngine> engine;
    LPARAM engineNumber = 0;
    LPARAM deviceNumber = 0; // the number the device's thread reports under
    wxString file;
    bool ready = false;         // the engine can play the file
    bool reloading = false;     // a fresh engine on the same file, after a stop
    bool playWhenReady = false; // start was pressed before it could play

    EnginePicture picture;
    ComPtr<IMFDXGIDeviceManager> manager; // made from the picture's device
    bool hasVideo = false;
    wxSize videoSize;
    wxTimer frames;

    wxDECLARE_DYNAMIC_CLASS(wxMFMediaEngineBackend);
};

wxIMPLEMENT_DYNAMIC_CLASS(wxMFMediaEngineBackend, wxMediaBackend);
