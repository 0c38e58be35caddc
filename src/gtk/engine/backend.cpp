// The media control's engine on Linux: a GStreamer pipeline of the
// player's own, in two halves, a fresh pair for each file, and a fresh one
// again after a decoding has failed: the decoding half in a process of its
// own (decoder_client.h), the output half in this one (output.h). The
// pictures are painted into the control by GTK, on X11 and Wayland alike.
//
// The toolkit's own GStreamer backend drives GstPlayer, which has built
// playbin3 alone since GStreamer 1.26: after a file whose decoding failed
// part-way, playbin3 kept an output waiting for data that never came, and
// no later file played until the player was started again. Its pipeline is
// its own, and nothing the window does through the control resets it.
//
// Registered with the toolkit's run-time type information, so that the
// control's automatic choice finds it. That choice tries the engines in the
// order of the toolkit's class table, which files a class by the sum of its
// name's characters: this name comes before the toolkit's GStreamer
// backend, and this engine makes its control on every display, so that the
// toolkit's is never tried: where GStreamer or one of its elements is
// missing, each file is refused with a line on standard error.
#include "area_picture.h"
#include "decoder_client.h"
#include "media_engine.h"
#include "output.h"

#include <wx/mediactrl.h>

#include <gdk/gdkwayland.h>
#include <gst/gst.h>
#include <gtk/gtk.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <initializer_list>
#include <map>
#include <memory>

class wxGTKMediaEngineBackend;

namespace
{
// The halves tell the backend what happened from their own threads; it is
// read on the window's thread. Each file played gets a number, never used
// again: a notice for a file that is gone finds no backend and is dropped.
std::map<unsigned, wxGTKMediaEngineBackend*>& Playing()
{
    static std::map<unsigned, wxGTKMediaEngineBackend*> playing;
    return playing;
}

struct Notice
{
    unsigned number;
    engine::Happened what;
    uint32_t serial;
};

gboolean Deliver(gpointer data);

// The notices of one pair of halves, to the window's main loop.
class Messenger final : public engine::OutputMessenger
{
public:
    explicit Messenger(unsigned number) : number(number) {}

private:
    void Post(engine::Happened what, uint32_t serial) override
    {
        g_idle_add_full(G_PRIORITY_DEFAULT, Deliver, new Notice{number, what, serial}, nullptr);
    }

    const unsigned number;
};

bool HasElements()
{
    for (const char* name : {"decodebin", "appsink", "appsrc", "audioconvert", "audioresample",
                             "videoconvertscale", "capsfilter", "pulsesink"})
    {
        GstElementFactory* factory = gst_element_factory_find(name);
        if (!factory)
        {
            return false;
        }
        gst_object_unref(factory);
    }
    return true;
}

// Whether the window starts GStreamer itself once it is on screen: the
// player's own process, where nothing else uses GStreamer. And whether that
// start is queued: after the media area's first paint. On Wayland the window
// is on screen only once it has answered the compositor's first configure
// with a painted buffer; queued at the start, GStreamer's start ran while
// the window waited for that configure, and answered it 13 ms late.
bool startsLate = false;
bool lateStartQueued = false;

// GStreamer in the window, and the elements the halves are made of: once,
// after the first paint or at the first file, whichever comes first.
bool EngineStarted()
{
    static const bool started = []
    {
        if (!StartOutputGStreamer() || !HasElements())
        {
            g_printerr("wxVelmora: GStreamer or an element the player is made of is missing: "
                       "no file plays\n");
            return false;
        }
        if (startsLate)
        {
            KeepOnlyTheOutputPlugins();
        }
        return true;
    }();
    return started;
}

gboolean StartEngine(gpointer)
{
    if (EngineStarted())
    {
        // The first file's decoder, before the user has picked it.
        engine::PrepareWaitingDecoder();
    }
    return G_SOURCE_REMOVE;
}
} // namespace

class wxGTKMediaEngineBackend : public wxMediaBackendCommonBase
{
public:
    using wxMediaBackendCommonBase::Load;

    ~wxGTKMediaEngineBackend() override
    {
        Close();
        if (file >= 0)
        {
            close(file);
        }
    }

    bool CreateControl(wxControl* ctrl, wxWindow* parent, wxWindowID id, const wxPoint& pos,
                       const wxSize& size, long style, const wxValidator& validator,
                       const wxString& name) override
    {
        // In the player's own process GStreamer starts once the window is on
        // screen (see OnDraw); a program of the tests has started it already.
        if (!gst_is_initialized())
        {
            startsLate = true;
        }
        m_ctrl = wxStaticCast(ctrl, wxMediaCtrl);
        // The engine paints the control itself: the toolkit sends it no
        // paint events and clears nothing.
        m_ctrl->m_noExpose = true;
        if (!m_ctrl->wxControl::Create(parent, id, pos, size, style, validator, name))
        {
            return false;
        }
        m_ctrl->SetBackgroundStyle(wxBG_STYLE_PAINT);
        g_signal_connect_after(m_ctrl->m_wxwindow, "draw", G_CALLBACK(OnDraw), this);
        return true;
    }

    bool Load(const wxString& fileName) override
    {
        if (!EngineStarted())
        {
            QueueStopEvent();
            return false;
        }
        Close();
        if (file >= 0)
        {
            close(file);
            file = -1;
        }
        state = wxMEDIASTATE_STOPPED;
        // Opened here, read-only, and handed to the decoding half as a
        // descriptor: it is given no name. Without blocking, so that a
        // FIFO waits for no writer; only a plain file is played.
        struct stat info;
        if (!fileName.empty())
        {
            file = open(fileName.fn_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        }
        if (file < 0 || fstat(file, &info) != 0 || !S_ISREG(info.st_mode) ||
            fcntl(file, F_SETFL, 0) != 0)
        {
            // Every load is answered: loaded, or stopped with nothing loaded.
            if (file >= 0)
            {
                close(file);
                file = -1;
            }
            QueueStopEvent();
            return false;
        }
        Open(false);
        return true;
    }

    bool Load(const wxURI& location) override
    {
        return location.GetScheme() == wxT("file") && Load(wxURI::Unescape(location.GetPath()));
    }

    bool Load(const wxURI& WXUNUSED(location), const wxURI& WXUNUSED(proxy)) override
    {
        return false;
    }

    bool Play() override
    {
        if (!output)
        {
            return false;
        }
        TellTheArea();
        output->Play();
        state = wxMEDIASTATE_PLAYING;
        QueuePlayEvent();
        return true;
    }

    bool Pause() override
    {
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
        if (!output)
        {
            return false;
        }
        BackToTheBeginning();
        QueueStopEvent();
        return true;
    }

    bool SetVolume(double level) override
    {
        if (!output)
        {
            return false;
        }
        volume = level < 0.0 ? 0.0 : level > 1.0 ? 1.0 : level;
        output->SetVolume(volume);
        return true;
    }

    double GetVolume() override
    {
        return volume;
    }

    wxMediaState GetState() override
    {
        return state;
    }

    wxLongLong GetPosition() override
    {
        return output ? output->Position() / GST_MSECOND : 0;
    }

    wxLongLong GetDuration() override
    {
        const int64_t length = output ? output->Duration() : engine::kNoTime;
        return length > 0 ? length / static_cast<int64_t>(GST_MSECOND) : 0;
    }

    wxSize GetVideoSize() const override
    {
        return pictureSize;
    }

    bool ShowPlayerControls(wxMediaCtrlPlayerControls WXUNUSED(flags)) override
    {
        // The engine has no controls of its own: nothing to show.
        return true;
    }

    void Happen(const Notice& notice)
    {
        switch (notice.what)
        {
        case engine::Happened::Ready:
            if (!loaded)
            {
                loaded = true;
                int width = 0, height = 0;
                output->PictureSize(&width, &height);
                pictureSize = wxSize(width, height);
                state = wxMEDIASTATE_PAUSED;
                NotifyMovieLoaded();
            }
            // The next file's decoder, while this one plays: after what the
            // window does for this one's start.
            m_ctrl->CallAfter([] { engine::PrepareWaitingDecoder(); });
            break;
        case engine::Happened::Ended:
            if (notice.serial == output->Serial() && state != wxMEDIASTATE_STOPPED)
            {
                BackToTheBeginning();
                if (SendStopEvent())
                {
                    QueueFinishEvent();
                }
            }
            break;
        case engine::Happened::Refused:
            // Nothing is left to play, refused before it was loaded or a
            // fresh pair failed where the first one played: play, pause,
            // stop and volume are refused until the next load.
            Close();
            state = wxMEDIASTATE_STOPPED;
            QueueStopEvent();
            m_ctrl->CallAfter([] { engine::PrepareWaitingDecoder(); });
            break;
        case engine::Happened::Picture:
            messenger->PictureNoticed();
            PaintNow();
            break;
        }
    }

private:
    // A pair of halves for the file, from its beginning. `again` when the
    // file was loaded before: it is not announced a second time.
    void Open(bool again)
    {
        loaded = again;
        number = ++lastNumber;
        Playing()[number] = this;
        messenger = std::make_unique<Messenger>(number);
        output = std::make_unique<engine::Output>(volume, *messenger);
        TellTheArea();
        decoder = std::make_unique<engine::DecoderClient>(fcntl(file, F_DUPFD_CLOEXEC, 0), *output);
        output->Attach(*decoder);
    }

    // The area's size in screen pixels, for the decoding half to scale its
    // pictures to: the window moved to a screen of another scale gets
    // pictures of that scale from the next start on.
    void TellTheArea()
    {
        GtkWidget* widget = m_ctrl->m_wxwindow;
        GdkWindow* window = gtk_widget_get_window(widget);
        if (window)
        {
            const int scale = gtk_widget_get_scale_factor(widget);
            output->SetArea(
                static_cast<uint32_t>(std::max(gdk_window_get_width(window), 0) * scale),
                static_cast<uint32_t>(std::max(gdk_window_get_height(window), 0) * scale));
        }
    }

    // The output stops first, so that a decoding half blocked on its full
    // queue goes on and can be stopped.
    void Close()
    {
        Playing().erase(number);
        if (output)
        {
            output->Shutdown();
        }
        decoder.reset();
        output.reset();
        messenger.reset();
        pictureSize = wxSize();
        loaded = false;
    }

    void BackToTheBeginning()
    {
        state = wxMEDIASTATE_STOPPED;
        if (output->Failed())
        {
            // Never again the pipeline whose decoding failed.
            Close();
            Open(true);
            return;
        }
        output->Rewind();
    }

    // Paints the picture due into the media area at once, as a video sink
    // draws its frame: on X11 a redraw queued with GTK waits for the
    // window's next frame, which comes up to a refresh later (after the
    // chooser closed, the first picture came 9 ms after the X image sink's).
    // A Wayland window's frames are the compositor's to pace: there, and
    // where the area cannot be painted now, GTK paints it at its next frame.
    void PaintNow()
    {
        GtkWidget* widget = m_ctrl->m_wxwindow;
        GdkWindow* area = gtk_widget_get_window(widget);
        GdkWindow* top = area ? gdk_window_get_toplevel(area) : nullptr;
        if (!top || !gtk_widget_is_drawable(widget) || !gdk_window_has_native(top) ||
            GDK_IS_WAYLAND_DISPLAY(gdk_window_get_display(top)))
        {
            gtk_widget_queue_draw(widget);
            return;
        }
        int x = 0, y = 0;
        for (GdkWindow* each = area; each != top; each = gdk_window_get_parent(each))
        {
            int left = 0, up = 0;
            gdk_window_get_position(each, &left, &up);
            x += left;
            y += up;
        }
        const int width = gdk_window_get_width(area), height = gdk_window_get_height(area);
        const cairo_rectangle_int_t rectangle = {x, y, width, height};
        cairo_region_t* region = cairo_region_create_rectangle(&rectangle);
        GdkDrawingContext* context = gdk_window_begin_draw_frame(top, region);
        cairo_t* cairo = gdk_drawing_context_get_cairo_context(context);
        cairo_translate(cairo, x, y);
        GstSample* picture = output ? output->Picture() : nullptr;
        PaintAreaPicture(cairo, width, height, gtk_widget_get_scale_factor(widget), picture);
        if (picture)
        {
            gst_sample_unref(picture);
        }
        gdk_window_end_draw_frame(top, context);
        cairo_region_destroy(region);
    }

    static gboolean OnDraw(GtkWidget* widget, cairo_t* cairo, wxGTKMediaEngineBackend* self)
    {
        // The control's own window lies inside its border.
        GdkWindow* window = gtk_widget_get_window(widget);
        GstSample* picture = self->output ? self->output->Picture() : nullptr;
        PaintAreaPicture(cairo, gdk_window_get_width(window), gdk_window_get_height(window),
                         gtk_widget_get_scale_factor(widget), picture);
        if (picture)
        {
            gst_sample_unref(picture);
        }
        if (startsLate && !lateStartQueued)
        {
            lateStartQueued = true;
            g_idle_add_full(G_PRIORITY_LOW, StartEngine, nullptr, nullptr);
        }
        return FALSE;
    }

    static unsigned lastNumber;
    unsigned number = 0;
    int file = -1; // the file loaded, opened by the engine
    std::unique_ptr<Messenger> messenger;
    std::unique_ptr<engine::Output> output;
    std::unique_ptr<engine::DecoderClient> decoder;
    wxMediaState state = wxMEDIASTATE_STOPPED;
    double volume = 1.0; // linear amplitude, 0.0 to 1.0, kept between files
    bool loaded = false;
    wxSize pictureSize;

    wxDECLARE_DYNAMIC_CLASS(wxGTKMediaEngineBackend);
};

unsigned wxGTKMediaEngineBackend::lastNumber = 0;

wxIMPLEMENT_DYNAMIC_CLASS(wxGTKMediaEngineBackend, wxMediaBackend);

namespace
{
gboolean Deliver(gpointer data)
{
    std::unique_ptr<Notice> notice(static_cast<Notice*>(data));
    const auto found = Playing().find(notice->number);
    if (found != Playing().end())
    {
        found->second->Happen(*notice);
    }
    return G_SOURCE_REMOVE;
}
} // namespace
