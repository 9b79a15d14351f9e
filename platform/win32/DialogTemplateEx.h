// A registered dialog template as the system's extended dialog template (DLGTEMPLATEEX), in
// memory, for the system's dialog functions.
#pragma once

#include "platform/Resources.h"

#include <vector>

namespace win32_backend {

// The class a control of the layer's own takes in place of the system's, or null.
using ClassSubstitute = const wchar_t* (*)(const DialogTemplate& dialogTemplate,
                                           const DialogItemTemplate& item);

// The template's bytes, DWORD-aligned as the system requires.
std::vector<DWORD> BuildDialogTemplateEx(const DialogTemplate& dialogTemplate,
                                         ClassSubstitute substitute);

} // namespace win32_backend
