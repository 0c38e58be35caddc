// What the Windows port's two media engines (media_foundation_backend.cpp,
// directshow_backend.cpp) answer alike: the state and volume the control
// asks back, a location loaded as its path, "stop" as a rewind that tells the
// application, and no player controls of their own to show.
#pragma once

#include <wx/mediactrl.h>
#include <wx/uri.h>

class wxMSWEngineBackend : public wxMediaBackendCommonBase
{
public:
    using wxMediaBackendCommonBase::Load;

    bool Load(const wxURI& location) override
    {
        return Load(location.BuildURI());
    }

    bool Load(const wxURI& WXUNUSED(location), const wxURI& WXUNUSED(proxy)) override
    {
        return false;
    }

    bool Stop() override
    {
        if (!StopAndRewind())
        {
            return false;
        }
        QueueStopEvent();
        return true;
    }

    wxMediaState GetState() override
    {
        return state;
    }

    double GetVolume() override
    {
        return volume;
    }

    bool ShowPlayerControls(wxMediaCtrlPlayerControls WXUNUSED(flags)) override
    {
        // The engines have no controls of their own: nothing to show.
        return true;
    }

protected:
    // Stops, back to the beginning, without telling the application.
    virtual bool StopAndRewind() = 0;

    wxMediaState state = wxMEDIASTATE_STOPPED;
    double volume = 1.0; // linear amplitude, 0.0 to 1.0, kept between files
};
