// The name a save goes to: the save dialog asks about replacing the name as typed, so a name
// without an extension, which gets its kind's, is asked about here.
#pragma once

#include <filesystem>

// Adds the extension to a name without one; false when that names a file the user would not
// have replaced.
bool WithKindExtension(std::filesystem::path& path, const char* extension);
