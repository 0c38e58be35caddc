#ifndef WXVELMORAAPP_H
#define WXVELMORAAPP_H

#include <wx/app.h>

class wxVelmoraFrmApp : public wxApp
{
public:
    bool Initialize(int& argc, wxChar** argv) override;
    bool OnInit() override;
    int OnExit() override;
};

#endif
