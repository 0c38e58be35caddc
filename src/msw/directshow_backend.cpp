// The media control's engine on Windows: a DirectShow filter graph.
//
// The toolkit's own Windows backends drive ActiveX players (the ActiveMovie
// control, Windows Media Player). Where those controls do not answer the
// toolkit's event sink (Wine's Windows Media Player), the player never hears
// that a file has loaded, playback starts on its own at full volume and the
// volume follows a curve of its own. A filter graph is DirectShow itself:
// every Windows has it and Wine implements it. It reports the end of a file
// on its own, and its volume in hundredths of a decibel is set from the
// control's linear volume as it is heard on Linux.
//
// Registered with the toolkit's run-time type information, so that the media
// control's automatic choice finds it; the player names no backend. That
// choice tries the engines in the order of the toolkit's class table, which
// files a class by the sum of its name's characters: this name comes before
// the ActiveMovie and Windows Media Player backends, so it is tried first.
#include "msw/engine_backend.h"

#include <wx/mediactrl.h>
#include <wx/msw/wrapwin.h>

#include <dshow.h>
#include <wrl/client.h>

#include <algorithm>
#include <cmath>

namespace
{
using Microsoft::WRL::ComPtr;

bool MakeGraph(ComPtr<IGraphBuilder>& graph)
{
    return SUCCEEDED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IGraphBuilder,
                                      reinterpret_cast<void**>(graph.ReleaseAndGetAddressOf())));
}

// Asks `object` for its interface `iid`, into `result`.
template <class Interface> bool Query(IUnknown* object, REFIID iid, ComPtr<Interface>& result)
{
    return SUCCEEDED(
        object->QueryInterface(iid, reinterpret_cast<void**>(result.ReleaseAndGetAddressOf())));
}

// The graph posts this to the media control's window when it has events.
constexpr UINT kGraphNotify = WM_APP + 0x4D56;

// DirectShow counts media time in units of 100 ns.
constexpr LONGLONG kUnitsPerMs = 10000;

// The control's volume is linear amplitude, 0.0 to 1.0; DirectShow's is an
// attenuation in hundredths of a decibel, down to -100 dB for silence.
long Attenuation(double volume)
{
    if (volume <= 0.0)
    {
        return -10000;
    }
    return std::max(-10000L, std::lround(2000.0 * std::log10(std::min(volume, 1.0))));
}
} // namespace

class wxDirectShowMediaBackend : public wxMSWEngineBackend
{
public:
    using wxMSWEngineBackend::Load;

    ~wxDirectShowMediaBackend() override
    {
        Close();
        Notices::TakeBack(noticeNumber);
    }

    bool CreateControl(wxControl* ctrl, wxWindow* parent, wxWindowID id, const wxPoint& pos,
                       const wxSize& size, long style, const wxValidator& validator,
                       const wxString& name) override
    {
        // Without DirectShow the toolkit goes on to its next backend.
        ComPtr<IGraphBuilder> probe;
        if (!MakeGraph(probe))
        {
            return false;
        }
        return ctrl->wxControl::Create(parent, id, pos, size, style, validator, name) &&
               TakeOver(wxStaticCast(ctrl, wxMediaCtrl));
    }

    bool TakeOver(wxMediaCtrl* ctrl) override
    {
        m_ctrl = ctrl;
        m_ctrl->SetBackgroundColour(*wxBLACK);
        static const bool registered = wxWindow::MSWRegisterMessageHandler(kGraphNotify, OnNotify);
        wxUnusedVar(registered);
        noticeNumber = Notices::Give(this);
        return true;
    }

    bool Load(const wxString& fileName) override
    {
        Close();
        if (!MakeGraph(graph) || fileName.empty() ||
            FAILED(graph->RenderFile(fileName.wc_str(), nullptr)) ||
            !Query(graph.Get(), IID_IMediaControl, control) ||
            !Query(graph.Get(), IID_IMediaEventEx, events) ||
            !Query(graph.Get(), IID_IMediaSeeking, seeking))
        {
            // Every load is answered: loaded, or stopped with nothing loaded.
            Close();
            QueueStopEvent();
            return false;
        }
        // A graph without sound or without picture has no such interface, or
        // one that refuses: both are fine.
        Query(graph.Get(), IID_IBasicAudio, audio);
        ShowVideoInTheControl();
        events->SetNotifyWindow(reinterpret_cast<OAHWND>(m_ctrl->GetHWND()), kGraphNotify,
                                noticeNumber);
        SetVolume(volume);
        state = wxMEDIASTATE_STOPPED;
        NotifyMovieLoaded();
        return true;
    }

    bool Play() override
    {
        if (!control || FAILED(control->Run()))
        {
            return false;
        }
        state = wxMEDIASTATE_PLAYING;
        QueuePlayEvent();
        return true;
    }

    bool Pause() override
    {
        if (!control || FAILED(control->Pause()))
        {
            return false;
        }
        state = wxMEDIASTATE_PAUSED;
        QueuePauseEvent();
        return true;
    }

    bool SetPosition(wxLongLong where) override
    {
        LONGLONG position = where.GetValue() * kUnitsPerMs;
        return seeking && SUCCEEDED(seeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning,
                                                          nullptr, AM_SEEKING_NoPositioning));
    }

    wxLongLong GetPosition() override
    {
        LONGLONG position = 0;
        if (!seeking || FAILED(seeking->GetCurrentPosition(&position)))
        {
            return 0;
        }
        return position / kUnitsPerMs;
    }

    wxLongLong GetDuration() override
    {
        LONGLONG duration = 0;
        if (!seeking || FAILED(seeking->GetDuration(&duration)))
        {
            return 0;
        }
        return duration / kUnitsPerMs;
    }

    void Move(int WXUNUSED(x), int WXUNUSED(y), int width, int height) override
    {
        if (!video || videoSize.x <= 0 || videoSize.y <= 0)
        {
            return;
        }
        // The whole picture, as large as the area allows, centred.
        const double scale = std::min(static_cast<double>(width) / videoSize.x,
                                      static_cast<double>(height) / videoSize.y);
        const int shownWidth = static_cast<int>(videoSize.x * scale);
        const int shownHeight = static_cast<int>(videoSize.y * scale);
        video->SetWindowPosition((width - shownWidth) / 2, (height - shownHeight) / 2, shownWidth,
                                 shownHeight);
    }

    wxSize GetVideoSize() const override
    {
        return videoSize;
    }

    double GetPlaybackRate() override
    {
        double rate = 1.0;
        if (seeking)
        {
            seeking->GetRate(&rate);
        }
        return rate;
    }

    bool SetPlaybackRate(double rate) override
    {
        return seeking && SUCCEEDED(seeking->SetRate(rate));
    }

    bool SetVolume(double value) override
    {
        volume = std::clamp(value, 0.0, 1.0);
        // Kept for the next file when nothing plays or it has no sound.
        if (audio)
        {
            audio->put_Volume(Attenuation(volume));
        }
        return true;
    }

private:
    using Notices = NoticeNumbers<wxDirectShowMediaBackend>;

    // The graph's notice, read on the window's thread: the graph's own
    // threads only post it.
    static bool OnNotify(wxWindowMSW* WXUNUSED(window), WXUINT WXUNUSED(message),
                         WXWPARAM WXUNUSED(wParam), WXLPARAM lParam)
    {
        // A notice still queued for a backend that is gone is dropped.
        if (wxDirectShowMediaBackend* backend = Notices::Find(lParam))
        {
            backend->HandleGraphEvents();
        }
        return true;
    }

    void HandleGraphEvents()
    {
        long code;
        LONG_PTR first;
        LONG_PTR second;
        while (events && events->GetEvent(&code, &first, &second, 0) == S_OK)
        {
            events->FreeEventParams(code, first, second);
            // As the toolkit's other backends do at the end: a stop the
            // application may veto, back to the start, then "finished".
            if (code == EC_COMPLETE && SendStopEvent())
            {
                StopAndRewind();
                QueueFinishEvent();
            }
        }
    }

    bool StopAndRewind() override
    {
        if (!control || FAILED(control->Stop()))
        {
            return false;
        }
        SetPosition(0);
        state = wxMEDIASTATE_STOPPED;
        return true;
    }

    void ShowVideoInTheControl()
    {
        ComPtr<IBasicVideo> basicVideo;
        long width = 0;
        long height = 0;
        if (!Query(graph.Get(), IID_IVideoWindow, video) ||
            !Query(graph.Get(), IID_IBasicVideo, basicVideo) ||
            FAILED(basicVideo->GetVideoSize(&width, &height)) ||
            FAILED(video->put_Owner(reinterpret_cast<OAHWND>(m_ctrl->GetHWND()))))
        {
            video.Reset();
            videoSize = wxSize();
            return;
        }
        video->put_WindowStyle(WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
        // Clicks and keys on the picture belong to the control.
        video->put_MessageDrain(reinterpret_cast<OAHWND>(m_ctrl->GetHWND()));
        videoSize = wxSize(width, height);
        const wxSize area = m_ctrl->GetClientSize();
        Move(0, 0, area.x, area.y);
        video->put_Visible(OATRUE);
    }

    void Close()
    {
        if (events)
        {
            events->SetNotifyWindow(0, 0, 0);
        }
        if (video)
        {
            video->put_Visible(OAFALSE);
            video->put_Owner(0);
        }
        if (control)
        {
            control->Stop();
        }
        video.Reset();
        audio.Reset();
        seeking.Reset();
        events.Reset();
        control.Reset();
        graph.Reset();
        videoSize = wxSize();
        state = wxMEDIASTATE_STOPPED;
    }

    ComPtr<IGraphBuilder> graph;
    ComPtr<IMediaControl> control;
    ComPtr<IMediaEventEx> events;
    ComPtr<IMediaSeeking> seeking;
    ComPtr<IBasicAudio> audio;
    ComPtr<IVideoWindow> video;
    wxSize videoSize;
    WXLPARAM noticeNumber = 0; // what the graph's notices are sent under

    wxDECLARE_DYNAMIC_CLASS(wxDirectShowMediaBackend);
};

wxIMPLEMENT_DYNAMIC_CLASS(wxDirectShowMediaBackend, wxMediaBackend);
