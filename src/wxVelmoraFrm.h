#pragma once

#include <wx/button.h>
#include <wx/event.h>
#include <wx/filedlg.h>
#include <wx/frame.h>
#include <wx/mediactrl.h>
#include <wx/panel.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include "close_watchdog.h"

// The player window: a fixed-size frame with the media area, the four
// transport buttons, the volume slider and the label showing the chosen file.
class wxVelmoraFrm : public wxFrame
{
public:
    wxVelmoraFrm(wxWindow* parent, wxWindowID id = 1, const wxString& title = wxT("wxVelmora"),
                 const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                 long style = wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX);
    ~wxVelmoraFrm() override;

    void WxButton1Click(wxCommandEvent& event);
    void WxButton2Click(wxCommandEvent& event);
    void WxButton3Click(wxCommandEvent& event);
    void WxButton4Click(wxCommandEvent& event);
    void WxSlider1Scroll(wxScrollEvent& event);
    void WxMediaCtrl1MediaLoaded(wxMediaEvent& event);

private:
    wxButton* WxButton5;
    wxFileDialog* WxFileDialog1 = nullptr;
    wxStaticText* WxStaticText3;
    wxStaticText* WxStaticText2;
    wxSlider* WxSlider2;
    wxStaticText* WxStaticText1;
    wxButton* WxButton4;
    wxSlider* WxSlider1;
    wxButton* WxButton3;
    wxButton* WxButton2;
    wxButton* WxButton1;
    wxMediaCtrl* WxMediaCtrl1;
    wxPanel* WxPanel1;

    // The file the user last confirmed in the dialog. The GTK dialog forgets
    // it on cancel and does not reopen on it, so the window remembers it.
    wxString WxFileDialog1ConfirmedPath;

    // Armed by the close box: the player ends even when the engine is stuck.
    CloseWatchdog Watchdog;

    enum
    {
        ID_WXBUTTON5 = 1015,
        ID_WXSTATICTEXT3 = 1014,
        ID_WXSTATICTEXT2 = 1013,
        ID_WXSLIDER2 = 1011,
        ID_WXSTATICTEXT1 = 1009,
        ID_WXBUTTON4 = 1008,
        ID_WXSLIDER1 = 1006,
        ID_WXBUTTON3 = 1005,
        ID_WXBUTTON2 = 1004,
        ID_WXBUTTON1 = 1003,
        ID_WXMEDIACTRL1 = 1002,
        ID_WXPANEL1 = 1001
    };

    void OnClose(wxCloseEvent& event);
    void CreateGUIControls();
    void SetVolumeFromSlider();

    wxDECLARE_EVENT_TABLE();
};
