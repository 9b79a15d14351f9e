// Where the profile functions keep their values: the registry on Windows
// (HKEY_CURRENT_USER\Software\KEY\PROFILE\SECTION), a settings file elsewhere
// ($XDG_CONFIG_HOME/KEY/PROFILE.ini, else ~/.config/KEY/PROFILE.ini, one group a section).
#pragma once

#include "platform/CString.h"

#include <optional>

namespace detail {

struct ProfilePlace {
    CString key;     // the registry key, usually the company's or the product's name
    CString profile; // the application's name
};

std::optional<CString> ReadProfileString(const ProfilePlace& place, const CString& section,
                                         const CString& entry);
std::optional<int> ReadProfileInt(const ProfilePlace& place, const CString& section,
                                  const CString& entry);
bool WriteProfileString(const ProfilePlace& place, const CString& section, const CString& entry,
                        const CString& value);
bool WriteProfileInt(const ProfilePlace& place, const CString& section, const CString& entry,
                     int value);
bool DeleteProfileEntry(const ProfilePlace& place, const CString& section, const CString& entry);
bool DeleteProfileSection(const ProfilePlace& place, const CString& section);

} // namespace detail
