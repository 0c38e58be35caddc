// What the Windows port's two media engines (engine/backend.cpp,
// directshow_backend.cpp) answer alike: the state and volume the control
// asks back, a location loaded as its path, "stop" as a rewind that tells the
// application, and no player controls of their own to show; and how a late
// notice for what is gone is dropped (NoticeNumbers).
#pragma once

#include <wx/mediactrl.h>
#include <wx/uri.h>

#include <map>

// An engine's threads post its notices to the control's window, to be read
// there on the window's thread; one may still be queued when what it was
// for has gone (the backend, with its control, or an engine it replaced).
// Whatever posts notices gets a number, sent with each notice and taken back
// when it goes: a notice whose number is no longer given out is dropped.
// Numbers are never reused, unlike the addresses of backends.
template <typename Receiver> class NoticeNumbers
{
public:
    static WXLPARAM Give(Receiver* receiver)
    {
        static WXLPARAM last = 0;
        Given()[++last] = receiver;
        return last;
    }

    static void TakeBack(WXLPARAM number)
    {
        Given().erase(number);
    }

    // Who a notice with `number` is for; nullptr when it is gone.
    static Receiver* Find(WXLPARAM number)
    {
        const auto found = Given().find(number);
        return found == Given().end() ? nullptr : found->second;
    }

private:
    static std::map<WXLPARAM, Receiver*>& Given()
    {
        static std::map<WXLPARAM, Receiver*> given;
        return given;
    }
};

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

    // Plays in `ctrl`, made by another engine that hands it over; false
    // when this engine cannot.
    virtual bool TakeOver(wxMediaCtrl* WXUNUSED(ctrl))
    {
        return false;
    }

protected:
    // Stops, back to the beginning, without telling the application.
    virtual bool StopAndRewind() = 0;

    wxMediaState state = wxMEDIASTATE_STOPPED;
    double volume = 1.0; // linear amplitude, 0.0 to 1.0, kept between files
};
