// The profile in the registry: HKEY_CURRENT_USER\Software\KEY\PROFILE\SECTION, strings as
// REG_SZ and numbers as REG_DWORD, as the framework has always kept them.
#include "platform/detail/Profile.h"

#include "platform/Types.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Key K, profile P and section S give Software\K\P\S. An empty section gives Software\K\P, the
// profile's own key, so its entries lie beside the section subkeys.
std::wstring SectionPath(const detail::ProfilePlace& place, const CString& section) {
    std::wstring path = L"Software\\";
    path += place.key.GetString();
    path += L"\\";
    path += place.profile.GetString();
    if (!section.IsEmpty()) {
        path += L"\\";
        path += section.GetString();
    }
    return path;
}

// The section's key, made when writing; null when it cannot be opened.
HKEY OpenSection(const detail::ProfilePlace& place, const CString& section, bool create) {
    HKEY key = nullptr;
    const std::wstring path = SectionPath(place, section);
    // Creating also opens a key that exists and makes missing parents on the way. Opening asks for
    // write access too, since DeleteProfileEntry comes this way and must not create the section it
    // deletes from.
    const LONG status =
        create ? RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0,
                                 KEY_READ | KEY_WRITE, nullptr, &key, nullptr)
               : RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ | KEY_WRITE, &key);
    return status == ERROR_SUCCESS ? key : nullptr;
}

bool SetValue(const detail::ProfilePlace& place, const CString& section, const CString& entry,
              DWORD type, const void* data, DWORD size) {
    HKEY key = OpenSection(place, section, true);
    if (key == nullptr) {
        return false;
    }
    const LONG status =
        RegSetValueExW(key, entry.GetString(), 0, type, static_cast<const BYTE*>(data), size);
    // The key is closed before the status is looked at, so a failed write leaves no handle open.
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

// A value's data when it has the type wanted.
std::optional<std::vector<BYTE>> QueryValue(const detail::ProfilePlace& place,
                                            const CString& section, const CString& entry,
                                            DWORD wanted) {
    HKEY key = OpenSection(place, section, false);
    if (key == nullptr) {
        return std::nullopt;
    }
    DWORD type = 0;
    DWORD size = 0;
    std::optional<std::vector<BYTE>> data;
    // With no data pointer the call reports only type and size; a value of another type is treated
    // like a missing one.
    if (RegQueryValueExW(key, entry.GetString(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        type == wanted) {
        std::vector<BYTE> bytes(size);
        // Another process may change the value between the two calls. One that has grown no longer
        // fits and fails here, and the type is tested again because it may differ now.
        if (RegQueryValueExW(key, entry.GetString(), nullptr, &type, bytes.data(), &size) ==
                ERROR_SUCCESS &&
            type == wanted) {
            // The second call sets size to the bytes it delivered, which can be fewer than were
            // allocated.
            bytes.resize(size);
            data = std::move(bytes);
        }
    }
    RegCloseKey(key);
    return data;
}

} // namespace

namespace detail {

std::optional<CString> ReadProfileString(const ProfilePlace& place, const CString& section,
                                         const CString& entry) {
    const std::optional<std::vector<BYTE>> data = QueryValue(place, section, entry, REG_SZ);
    if (!data) {
        return std::nullopt;
    }
    // The size is in bytes, and the division drops an odd last byte. "ab" stored with its
    // terminator is 6 bytes, so 3 characters, of which the loop below removes the last.
    std::wstring text(data->size() / sizeof(wchar_t), L'\0');
    std::memcpy(text.data(), data->data(), text.size() * sizeof(wchar_t));
    // The registry doesn't guarantee a terminator on a REG_SZ, so none, one or several are
    // accepted.
    while (!text.empty() && text.back() == L'\0') {
        text.pop_back();
    }
    return CString(text.c_str(), static_cast<INT_PTR>(text.size()));
}

std::optional<int> ReadProfileInt(const ProfilePlace& place, const CString& section,
                                  const CString& entry) {
    const std::optional<std::vector<BYTE>> data = QueryValue(place, section, entry, REG_DWORD);
    DWORD value = 0;
    // The size is tested as well as the type: a REG_DWORD value can be stored with any length, and
    // the copy below reads exactly four bytes.
    if (!data || data->size() != sizeof value) {
        return std::nullopt;
    }
    std::memcpy(&value, data->data(), sizeof value);
    // Undoes the cast in WriteProfileInt: -1 is stored as 0xFFFFFFFF and comes back as -1.
    return static_cast<int>(value);
}

bool WriteProfileString(const ProfilePlace& place, const CString& section, const CString& entry,
                        const CString& value) {
    // REG_SZ data counts its terminator, in bytes: "ab" is (2 + 1) * 2 = 6.
    return SetValue(place, section, entry, REG_SZ, value.GetString(),
                    static_cast<DWORD>((value.GetLength() + 1) * sizeof(wchar_t)));
}

bool WriteProfileInt(const ProfilePlace& place, const CString& section, const CString& entry,
                     int value) {
    const DWORD data = static_cast<DWORD>(value);
    return SetValue(place, section, entry, REG_DWORD, &data, sizeof data);
}

// An entry or section that isn't there counts as deleted, so deleting twice succeeds both times.
bool DeleteProfileEntry(const ProfilePlace& place, const CString& section, const CString& entry) {
    HKEY key = OpenSection(place, section, false);
    if (key == nullptr) {
        return true;
    }
    const LONG status = RegDeleteValueW(key, entry.GetString());
    RegCloseKey(key);
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

bool DeleteProfileSection(const ProfilePlace& place, const CString& section) {
    // RegDeleteKeyW removes a key with its values but refuses one that has subkeys. An empty
    // section names the profile's key, which therefore can't go while sections remain under it.
    const LONG status = RegDeleteKeyW(HKEY_CURRENT_USER, SectionPath(place, section).c_str());
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

} // namespace detail
