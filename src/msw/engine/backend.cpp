// The media control's engine on Windows: Media Foundation decoding in a
// process of its own, a fresh one for each file and again after a decoding
// failed (decoder_client.h, src/msw/decoder), started before the file is
// chosen (spare_decoder.h), and the output half in this one (output.h): the
// sound through WASAPI, the pictures drawn into the control here. A broken
// or hostile file ends its own decoder and nothing else. Where Media
// Foundation is missing (the N editions without their Media Feature Pack)
// the toolkit goes on to the DirectShow engine (directshow_backend.cpp),
// which decodes in this process; where it is there but starts in no
// decoder process, however little confined, this engine hands the control
// to the DirectShow engine.
//
// Registered with the toolkit's run-time type information, so that the
// control's automatic choice finds it. That choice tries the engines in the
// order of the toolkit's class table, which files a class by the sum of its
// name's characters: this name comes before the DirectShow engine's.
#include "msw/engine/decoder_client.h"
#include "msw/engine/output.h"
#include "msw/engine/spare_decoder.h"
#include "msw/engine_backend.h"

#include <wx/dcclient.h>
#include <wx/mediactrl.h>
#include <wx/msw/wrapwin.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

class wxMFSourceReaderBackend;

namespace
{
// The halves post what happened to the control's window, under the number
// of the pair of halves it came from (see NoticeNumbers).
constexpr UINT kDecodingNotice = WM_APP + 0x4D44;
using Notices = NoticeNumbers<wxMFSourceReaderBackend>;

// The notices of one pair of halves, to the control's window.
class Messenger final : public engine::OutputMessenger
{
public:
    Messenger(HWND window, WXLPARAM number) : window(window), number(number) {}

private:
    void Post(engine::Happened what, uint32_t serial) override
    {
        PostMessageW(window, kDecodingNotice,
                     (static_cast<WPARAM>(serial) << 8) | static_cast<WPARAM>(what), number);
    }

    const HWND window;
    const WXLPARAM number;
};

// Whether this Windows has Media Foundation's source reader, and the
// decoder program is beside this one.
bool CanDecode()
{
    HMODULE reader = LoadLibraryExW(L"mfreadwrite.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!reader)
    {
        return false;
    }
    FreeLibrary(reader);
    wchar_t self[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    if (length == 0 || length == MAX_PATH)
    {
        return false;
    }
    std::wstring program(self, length);
    program = program.substr(0, program.find_last_of(L'\\') + 1) + engine::kDecoderProgram;
    return GetFileAttributesW(program.c_str()) != INVALID_FILE_ATTRIBUTES;
}
} // namespace

class wxMFSourceReaderBackend : public wxMSWEngineBackend
{
public:
    using wxMSWEngineBackend::Load;

    ~wxMFSourceReaderBackend() override
    {
        Close();
        if (file != INVALID_HANDLE_VALUE)
        {
            CloseHandle(file);
        }
        delete directShow;
    }

    bool CreateControl(wxControl* ctrl, wxWindow* parent, wxWindowID id, const wxPoint& pos,
                       const wxSize& size, long style, const wxValidator& validator,
                       const wxString& name) override
    {
        // Without Media Foundation the toolkit goes on to its next backend.
        if (!CanDecode() || !ctrl->wxControl::Create(parent, id, pos, size, style, validator, name))
        {
            return false;
        }
        m_ctrl = wxStaticCast(ctrl, wxMediaCtrl);
        m_ctrl->SetBackgroundColour(*wxBLACK);
        m_ctrl->SetBackgroundStyle(wxBG_STYLE_PAINT);
        m_ctrl->Bind(wxEVT_PAINT, &wxMFSourceReaderBackend::OnPaint, this);
        static const bool registered =
            wxWindow::MSWRegisterMessageHandler(kDecodingNotice, OnNotice);
        wxUnusedVar(registered);
        // Once the window is up, not before.
        m_ctrl->CallAfter([this] { StartSpare(); });
        return true;
    }

    bool Load(const wxString& fileName) override
    {
        Close();
        if (file != INVALID_HANDLE_VALUE)
        {
            CloseHandle(file);
            file = INVALID_HANDLE_VALUE;
        }
        state = wxMEDIASTATE_STOPPED;
        if (directShow)
        {
            return directShow->Load(fileName);
        }
        // Opened here, read-only, and handed to the decoder as a handle: it
        // is given only the leaf name. Only a file on a disk is played, not
        // a pipe or a device.
        file = fileName.empty()
                   ? INVALID_HANDLE_VALUE
                   : CreateFileW(fileName.wc_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE && GetFileType(file) != FILE_TYPE_DISK)
        {
            CloseHandle(file);
            file = INVALID_HANDLE_VALUE;
        }
        if (file == INVALID_HANDLE_VALUE)
        {
            // Every load is answered: loaded, or stopped with nothing loaded.
            QueueStopEvent();
            return false;
        }
        engine::LaunchedDecoder started;
        if (!TakeDecoder(&started) && engine::SpareDecoder::NoneStarts())
        {
            CloseHandle(file);
            file = INVALID_HANDLE_VALUE;
            HandToDirectShow();
            if (directShow)
            {
                return directShow->Load(fileName);
            }
        }
        const wxString path = fileName;
        leafName = path.AfterLast(wxT('\\')).AfterLast(wxT('/')).ToStdWstring();
        Open(false, started);
        return true;
    }

    bool Play() override
    {
        if (directShow)
        {
            return directShow->Play();
        }
        if (!output)
        {
            return false;
        }
        output->Play();
        state = wxMEDIASTATE_PLAYING;
        QueuePlayEvent();
        return true;
    }

    bool Pause() override
    {
        if (directShow)
        {
            return directShow->Pause();
        }
        if (!output)
        {
            return false;
        }
        output->Pause();
        state = wxMEDIASTATE_PAUSED;
        QueuePauseEvent();
        return true;
    }

    bool Stop() override
    {
        return directShow ? directShow->Stop() : wxMSWEngineBackend::Stop();
    }

    wxMediaState GetState() override
    {
        return directShow ? directShow->GetState() : state;
    }

    bool SetVolume(double level) override
    {
        if (directShow)
        {
            return directShow->SetVolume(level);
        }
        // Kept for the next file when nothing is loaded.
        volume = std::clamp(level, 0.0, 1.0);
        if (output)
        {
            output->SetVolume(volume);
        }
        return true;
    }

    double GetVolume() override
    {
        return directShow ? directShow->GetVolume() : volume;
    }

    bool SetPosition(wxLongLong where) override
    {
        return directShow && directShow->SetPosition(where);
    }

    wxLongLong GetPosition() override
    {
        if (directShow)
        {
            return directShow->GetPosition();
        }
        return output ? output->Position() / 1000000 : 0;
    }

    wxLongLong GetDuration() override
    {
        if (directShow)
        {
            return directShow->GetDuration();
        }
        const int64_t length = output ? output->Duration() : engine::kNoTime;
        return length > 0 ? length / 1000000 : 0;
    }

    double GetPlaybackRate() override
    {
        return directShow ? directShow->GetPlaybackRate() : wxMSWEngineBackend::GetPlaybackRate();
    }

    bool SetPlaybackRate(double rate) override
    {
        return directShow && directShow->SetPlaybackRate(rate);
    }

    wxSize GetVideoSize() const override
    {
        return directShow ? directShow->GetVideoSize() : pictureSize;
    }

    void Move(int x, int y, int width, int height) override
    {
        if (directShow)
        {
            directShow->Move(x, y, width, height);
            return;
        }
        m_ctrl->Refresh(false);
    }

private:
    static bool OnNotice(wxWindowMSW* WXUNUSED(window), WXUINT WXUNUSED(message), WXWPARAM wParam,
                         WXLPARAM lParam)
    {
        if (wxMFSourceReaderBackend* backend = Notices::Find(lParam))
        {
            backend->Happen(static_cast<engine::Happened>(wParam & 0xff),
                            static_cast<uint32_t>(wParam >> 8));
        }
        return true;
    }

    void Happen(engine::Happened what, uint32_t serial)
    {
        switch (what)
        {
        case engine::Happened::Ready:
            if (!loaded)
            {
                loaded = true;
                int width = 0, height = 0;
                output->PictureSize(&width, &height);
                pictureSize = wxSize(width, height);
                NotifyMovieLoaded();
            }
            // The next file's decoder, while this one plays.
            StartSpare();
            break;
        case engine::Happened::Ended:
            // As the toolkit's other backends do at the end: a stop the
            // application may veto, back to the start, then "finished".
            if (serial == output->Serial() && state != wxMEDIASTATE_STOPPED && SendStopEvent())
            {
                BackToTheBeginning();
                QueueFinishEvent();
            }
            break;
        case engine::Happened::Refused:
            // Nothing is left to play: refused before it was loaded, or a
            // fresh pair failed where the first one played.
            Close();
            state = wxMEDIASTATE_STOPPED;
            QueueStopEvent();
            StartSpare();
            break;
        case engine::Happened::Picture:
            messenger->PictureNoticed();
            {
                wxClientDC dc(m_ctrl);
                Draw(dc);
            }
            break;
        }
    }

    void StartSpare()
    {
        if (!spare && !directShow)
        {
            spare = std::make_unique<engine::SpareDecoder>();
        }
    }

    // A started decoder: the spare, or a fresh one when the spare is gone.
    bool TakeDecoder(engine::LaunchedDecoder* started)
    {
        std::unique_ptr<engine::SpareDecoder> taken = std::move(spare);
        if (taken && taken->Take(started))
        {
            return true;
        }
        taken.reset();
        if (engine::SpareDecoder::NoneStarts())
        {
            return false;
        }
        if (engine::SpareDecoder().Take(started))
        {
            return true;
        }
        // The next file tries again, as confined as this one would have been.
        std::fputs("wxVelmora: no decoder process started for this file: it is refused\n", stderr);
        std::fflush(stderr);
        return false;
    }

    // Media Foundation starts in no decoder: DirectShow plays every file
    // from now on, in this process, in this control, if it can.
    void HandToDirectShow()
    {
        wxClassInfo* engine = wxClassInfo::FindClass(wxT("wxDirectShowMediaBackend"));
        wxObject* made = engine ? engine->CreateObject() : nullptr;
        auto* other = dynamic_cast<wxMSWEngineBackend*>(made);
        if (!other || !other->TakeOver(m_ctrl))
        {
            delete made;
            return;
        }
        // Its picture is a window of its own over the control.
        m_ctrl->Unbind(wxEVT_PAINT, &wxMFSourceReaderBackend::OnPaint, this);
        m_ctrl->SetBackgroundStyle(wxBG_STYLE_ERASE);
        other->SetVolume(volume);
        directShow = other;
        std::fputs("wxVelmora: Media Foundation starts in no decoder process: DirectShow plays the "
                   "files in this one\n",
                   stderr);
        std::fflush(stderr);
    }

    // A pair of halves for the file, from its beginning, in the `started`
    // decoder (none: the file fails). `again` when the file was loaded
    // before: it is not announced a second time.
    void Open(bool again, const engine::LaunchedDecoder& started)
    {
        loaded = again;
        number = Notices::Give(this);
        messenger = std::make_unique<Messenger>(m_ctrl->GetHWND(), number);
        output = std::make_unique<engine::Output>(volume, *messenger);
        decoder = std::make_unique<engine::DecoderClient>(started, file, leafName, *output);
        output->Attach(*decoder);
    }

    // The output stops first, so that a decoding half blocked on its full
    // queue goes on and can be stopped.
    void Close()
    {
        Notices::TakeBack(number);
        number = 0;
        if (output)
        {
            output->Shutdown();
        }
        decoder.reset();
        const bool shown = output != nullptr;
        output.reset();
        messenger.reset();
        pictureSize = wxSize();
        loaded = false;
        if (shown && m_ctrl)
        {
            m_ctrl->Refresh(false);
        }
    }

    bool StopAndRewind() override
    {
        if (!output)
        {
            return false;
        }
        BackToTheBeginning();
        return true;
    }

    void BackToTheBeginning()
    {
        state = wxMEDIASTATE_STOPPED;
        if (output->Failed())
        {
            // Never again the pair whose decoding failed.
            Close();
            engine::LaunchedDecoder started;
            TakeDecoder(&started);
            Open(true, started);
            return;
        }
        output->Rewind();
    }

    void OnPaint(wxPaintEvent& WXUNUSED(event))
    {
        wxPaintDC dc(m_ctrl);
        Draw(dc);
    }

    // The picture due, whole, as large as the area allows, centred; black
    // around it, and black where there is none.
    void Draw(wxDC& dc)
    {
        const wxSize area = m_ctrl->GetClientSize();
        const auto context = static_cast<HDC>(dc.GetHDC());
        const RECT all = {0, 0, area.x, area.y};
        uint32_t width = 0, height = 0;
        if (!output || !output->Picture(&pixels, &width, &height) || area.x <= 0 || area.y <= 0)
        {
            FillRect(context, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
            return;
        }
        const double scale =
            std::min(static_cast<double>(area.x) / width, static_cast<double>(area.y) / height);
        const int shownWidth = std::max(1, static_cast<int>(width * scale + 0.5));
        const int shownHeight = std::max(1, static_cast<int>(height * scale + 0.5));
        const int left = (area.x - shownWidth) / 2, top = (area.y - shownHeight) / 2;
        const HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        const RECT margins[4] = {{0, 0, area.x, top},
                                 {0, top + shownHeight, area.x, area.y},
                                 {0, top, left, top + shownHeight},
                                 {left + shownWidth, top, area.x, top + shownHeight}};
        for (const RECT& margin : margins)
        {
            if (margin.right > margin.left && margin.bottom > margin.top)
            {
                FillRect(context, &margin, black);
            }
        }
        BITMAPINFO format = {};
        format.bmiHeader.biSize = sizeof(format.bmiHeader);
        format.bmiHeader.biWidth = static_cast<LONG>(width);
        format.bmiHeader.biHeight = -static_cast<LONG>(height); // top row first
        format.bmiHeader.biPlanes = 1;
        format.bmiHeader.biBitCount = 32;
        format.bmiHeader.biCompression = BI_RGB;
        // Averaged, not every other pixel dropped.
        SetStretchBltMode(context, HALFTONE);
        SetBrushOrgEx(context, 0, 0, nullptr);
        StretchDIBits(context, left, top, shownWidth, shownHeight, 0, 0, static_cast<int>(width),
                      static_cast<int>(height), pixels.data(), &format, DIB_RGB_COLORS, SRCCOPY);
    }

    HANDLE file = INVALID_HANDLE_VALUE; // the file loaded, opened by the engine
    std::wstring leafName;
    std::unique_ptr<engine::SpareDecoder> spare; // for the next file
    wxMSWEngineBackend* directShow = nullptr;    // plays instead where no decoder starts
    WXLPARAM number = 0;
    std::unique_ptr<Messenger> messenger;
    std::unique_ptr<engine::Output> output;
    std::unique_ptr<engine::DecoderClient> decoder;
    bool loaded = false;
    wxSize pictureSize;
    std::vector<uint8_t> pixels; // the picture being drawn

    wxDECLARE_DYNAMIC_CLASS(wxMFSourceReaderBackend);
};

wxIMPLEMENT_DYNAMIC_CLASS(wxMFSourceReaderBackend, wxMediaBackend);
