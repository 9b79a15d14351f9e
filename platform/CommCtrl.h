// The common controls: registration of their window classes for the process.
#pragma once

#include "platform/Types.h"

#ifdef _WIN32
#include <commctrl.h>
#else
struct INITCOMMONCONTROLSEX {
    DWORD dwSize;
    DWORD dwICC;
};
inline constexpr DWORD ICC_WIN95_CLASSES = 0x000000FF;
inline constexpr DWORD ICC_INTERNET_CLASSES = 0x00000800;

// Every control class of this framework is always available; kept for the start-up sequence.
inline BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) {
    return init != nullptr && init->dwSize == sizeof(INITCOMMONCONTROLSEX) ? TRUE : FALSE;
}
#endif
