#include "wxVelmoraFrm.h"
#include "accessibility.h"
#include "media_area.h"

#include <wx/font.h>
#include <wx/icon.h>
#include <wx/validate.h>

#ifdef __WXGTK3__
#include "gtk/file_chooser.h"
#include "gtk/styling.h"
#include "gtk/title_bar.h"

#include <gtk/gtk.h>
#endif

#ifdef __UNIX__
#include <sys/stat.h>
#endif

wxBEGIN_EVENT_TABLE(wxVelmoraFrm, wxFrame)
    EVT_CLOSE(wxVelmoraFrm::OnClose)
    EVT_BUTTON(ID_WXBUTTON4, wxVelmoraFrm::WxButton4Click)
    EVT_COMMAND_SCROLL(ID_WXSLIDER1, wxVelmoraFrm::WxSlider1Scroll)
    EVT_BUTTON(ID_WXBUTTON3, wxVelmoraFrm::WxButton3Click)
    EVT_BUTTON(ID_WXBUTTON2, wxVelmoraFrm::WxButton2Click)
    EVT_BUTTON(ID_WXBUTTON1, wxVelmoraFrm::WxButton1Click)
    EVT_MEDIA_LOADED(ID_WXMEDIACTRL1, wxVelmoraFrm::WxMediaCtrl1MediaLoaded)
wxEND_EVENT_TABLE()

namespace
{
// Opening a FIFO waits for a writer that never comes, and the media
// engine's only thread would wait with it: no later file would play and the
// player could not be closed. Such a path is handed over as no file at all,
// which the media control refuses like any file it cannot play.
bool BlocksOnOpen(const wxString& path)
{
#ifdef __UNIX__
    struct stat info;
    return stat(path.fn_str(), &info) == 0 && S_ISFIFO(info.st_mode);
#else
    // Windows keeps its pipes out of the file system.
    wxUnusedVar(path);
    return false;
#endif
}

wxFont ControlFont(int pointSize = 8)
{
    return wxFont(pointSize, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false,
                  wxT("Tahoma"));
}
} // namespace

wxVelmoraFrm::wxVelmoraFrm(wxWindow* parent, wxWindowID id, const wxString& title,
                           const wxPoint& pos, const wxSize& size, long style)
    : wxFrame(parent, id, title, pos, size, style)
{
    CreateGUIControls();
}

wxVelmoraFrm::~wxVelmoraFrm()
{
    // The media control is the one child whose teardown can hang, on an
    // engine stuck in a file system call; it goes first, while the watchdog
    // armed by the close still guards it.
    delete WxMediaCtrl1;
    Watchdog.Disarm();
}

// Every control in one place, in the window's tab order: read top to bottom,
// this is the window's layout, so it is not split up.
void wxVelmoraFrm::CreateGUIControls()
{
    WxPanel1 = new wxPanel(this, ID_WXPANEL1, wxPoint(0, 0), wxSize(297, 180),
                           wxNO_BORDER | wxTAB_TRAVERSAL, wxT("panel"));
    // The controls take this font from the panel when they are made. Setting
    // it on each of them again made GTK restyle every control: 15 ms, a
    // sixteenth of the start-up.
    WxPanel1->SetFont(ControlFont());

    WxMediaCtrl1 = new wxMediaCtrl(WxPanel1, ID_WXMEDIACTRL1, wxEmptyString, wxPoint(98, 11),
                                   wxSize(kMediaAreaWidth, kMediaAreaHeight), 0, wxEmptyString,
                                   wxDefaultValidator, wxT("mediaCtrl"));
    WxMediaCtrl1->Enable(false);
    WxMediaCtrl1->ShowPlayerControls(wxMEDIACTRLPLAYERCONTROLS_NONE);
    DescribeForScreenReaders(WxMediaCtrl1, wxT("Videobild"),
                             wxString(L"Hier erscheint das Video der gew\u00E4hlten Datei"));

    // Spelled as a code point so that no source or compiler charset can break the umlaut.
    WxButton1 = new wxButton(WxPanel1, ID_WXBUTTON1, wxString(L"\u00F6ffnen"), wxPoint(3, 9),
                             wxSize(41, 24), 0, wxDefaultValidator, wxT("WxButton1"));

    WxButton2 = new wxButton(WxPanel1, ID_WXBUTTON2, wxT("stop"), wxPoint(48, 36), wxSize(41, 24),
                             0, wxDefaultValidator, wxT("WxButton2"));

    WxButton3 = new wxButton(WxPanel1, ID_WXBUTTON3, wxT("start"), wxPoint(48, 9), wxSize(41, 24),
                             0, wxDefaultValidator, wxT("WxButton3"));

    WxSlider1 = new wxSlider(WxPanel1, ID_WXSLIDER1, 0, 0, 100, wxPoint(204, 11), wxSize(31, 79),
                             wxSL_VERTICAL | wxSL_SELRANGE | wxBORDER_RAISED, wxDefaultValidator,
                             wxT("WxSlider1"));
    // Nothing on the slider says what it sets, nor that it runs upside down.
    DescribeForScreenReaders(WxSlider1, wxString(L"Lautst\u00E4rke"),
                             wxString(L"Oben stumm, unten volle Lautst\u00E4rke"));

    WxButton4 = new wxButton(WxPanel1, ID_WXBUTTON4, wxT("Pause"), wxPoint(3, 36), wxSize(41, 24),
                             0, wxDefaultValidator, wxT("WxButton4"));

    WxStaticText1 =
        new wxStaticText(WxPanel1, ID_WXSTATICTEXT1, wxT("Datei"), wxPoint(2, 99), wxSize(261, 54),
                         wxST_NO_AUTORESIZE | wxBORDER_SUNKEN, wxT("WxStaticText1"));
#ifdef __WXGTK3__
    // GTK draws no border around a label, whatever the window style asks; the
    // sunken frame is drawn from the theme's own background colour: dark
    // above and left, light below and right.
    Restyle(
        WxStaticText1, GTK_TYPE_LABEL,
        "label { border: 1px solid; border-color: shade(@theme_bg_color, 0.6) "
        "shade(@theme_bg_color, 1.3) shade(@theme_bg_color, 1.3) shade(@theme_bg_color, 0.6); }");
#endif

    WxSlider2 = new wxSlider(WxPanel1, ID_WXSLIDER2, 0, 0, 10, wxPoint(9, 156), wxSize(249, 21),
                             wxSL_HORIZONTAL | wxSL_SELRANGE, wxDefaultValidator, wxT("WxSlider2"));
#ifdef __WXGTK3__
    // GTK's default theme pads a horizontal scale by 12 pixels above and
    // below its trough, which leaves this 21-pixel slider a negative height
    // for its content, and GTK then draws none of it. Less padding lets the
    // trough and the knob show at the slider's own size.
    Restyle(WxSlider2, GTK_TYPE_SCALE, "scale { padding-top: 6px; padding-bottom: 6px; }");
#endif
    // It moves, but nothing listens to it: a screen reader says so.
    DescribeForScreenReaders(WxSlider2, wxT("Schieberegler ohne Funktion"),
                             wxString(L"L\u00E4sst sich bewegen, \u00E4ndert aber nichts"));

    WxStaticText2 = new wxStaticText(WxPanel1, ID_WXSTATICTEXT2, wxT("-"), wxPoint(240, 4),
                                     wxDefaultSize, 0, wxT("WxStaticText2"));
    WxStaticText2->SetFont(ControlFont(16));

    WxStaticText3 = new wxStaticText(WxPanel1, ID_WXSTATICTEXT3, wxT("+"), wxPoint(238, 64),
                                     wxDefaultSize, 0, wxT("WxStaticText3"));
    WxStaticText3->SetFont(ControlFont(16));

    WxButton5 = new wxButton(WxPanel1, ID_WXBUTTON5, wxT("WxButton5"), wxPoint(5, 62),
                             wxSize(36, 13), 0, wxDefaultValidator, wxT("WxButton5"));

    SetTitle(wxT("wxVelmora"));
    SetIcon(wxNullIcon);
    SetSize(8, 8, 305, 214);
#ifdef __WXGTK3__
    KeepOuterSizeWithGtksTitleBar(this);
#endif
    Centre(wxBOTH);
}

void wxVelmoraFrm::OnClose(wxCloseEvent& WXUNUSED(event))
{
    Watchdog.Arm();
    Destroy();
}

void wxVelmoraFrm::WxButton1Click(wxCommandEvent& WXUNUSED(event))
{
    // Made at the first opening rather than with the window: building GTK's
    // file chooser was a sixth of the player's start-up.
    if (!WxFileDialog1)
    {
        WxFileDialog1 =
            new wxFileDialog(this, wxT("Choose a file"), wxT(""), wxT(""), wxT("*.*"), wxFD_OPEN,
                             wxDefaultPosition, wxDefaultSize, wxT("filedlg"));
#ifdef __WXGTK3__
        AnswerConfirmedChoiceAtOnce(WxFileDialog1);
#endif
    }
    if (!WxFileDialog1ConfirmedPath.empty())
    {
        WxFileDialog1->SetPath(WxFileDialog1ConfirmedPath);
    }
    if (WxFileDialog1->ShowModal() == wxID_OK)
    {
        // The full path, not the folder shown plus the name: a file picked
        // from Recent, a search or a typed path lies outside the folder the
        // chooser shows.
        WxFileDialog1ConfirmedPath = WxFileDialog1->GetPath();
    }
    // As text, not as a label: a '&' in a file name is no mnemonic.
    WxStaticText1->SetLabelText(WxFileDialog1ConfirmedPath);
    WxMediaCtrl1->Load(BlocksOnOpen(WxFileDialog1ConfirmedPath) ? wxString()
                                                                : WxFileDialog1ConfirmedPath);
}

void wxVelmoraFrm::WxButton2Click(wxCommandEvent& WXUNUSED(event))
{
    WxMediaCtrl1->Stop();
}

void wxVelmoraFrm::WxButton3Click(wxCommandEvent& WXUNUSED(event))
{
    SetVolumeFromSlider();
    WxMediaCtrl1->Play();
}

void wxVelmoraFrm::WxButton4Click(wxCommandEvent& WXUNUSED(event))
{
    WxMediaCtrl1->Pause();
}

void wxVelmoraFrm::WxSlider1Scroll(wxScrollEvent& WXUNUSED(event))
{
    SetVolumeFromSlider();
}

void wxVelmoraFrm::WxMediaCtrl1MediaLoaded(wxMediaEvent& WXUNUSED(event))
{
    // A load reported after the close box, before the window is gone.
    if (Watchdog.Armed())
    {
        Destroy();
        return;
    }
    SetVolumeFromSlider();
    WxMediaCtrl1->Play();
}

void wxVelmoraFrm::SetVolumeFromSlider()
{
    WxMediaCtrl1->SetVolume(WxSlider1->GetValue() / 100.0);
}
