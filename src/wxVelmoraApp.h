/*
 * Prepares the process around the toolkit's start, then opens the player window.
 */
#pragma once

#include <wx/app.h>

class wxVelmoraFrmApp : public wxApp
{
public:
    bool Initialize(int& argc, wxChar** argv) override;
    bool OnInit() override;
    int OnExit() override;
};
