// Media Foundation's media engine (mfmediaengine.h) as MinGW-w64 10 lacks it:
// the build copies Wine's declaration of it (the same interfaces, in the
// Windows SDK's method order) into its own include folder. Included by one
// source file, which defines the engine's GUIDs.
#pragma once

#include <windows.h>

#include <mfapi.h>
#include <mfidl.h>

// Defines the GUIDs of what follows, not those of the headers above (their
// GUIDs come from the import libraries).
#include <initguid.h>

// Named by the engine's stereo video methods, which the header declares but
// MinGW-w64's headers do not.
typedef enum MF3DVideoOutputType
{
    MF3DVideoOutputType_BaseView = 0,
    MF3DVideoOutputType_Stereo = 1
} MF3DVideoOutputType;

// windows.h makes this name a macro for GetTickCount(); the engine has a
// method of that name.
#undef GetCurrentTime

// One method names a parameter "protected", which C does allow.
#define protected is_protected
#include <mfmediaengine.h>
#undef protected
