#pragma once
// The Windows calls the library makes, as this system provides them. Only what the library calls is
// declared here; each header below covers one part of the system, as on Windows.

#include <handleapi.h>
#include <synchapi.h>
#include <winbase.h>
#include <windef.h>
#include <winerror.h>
#include <wingdi.h>
#include <winuser.h>
