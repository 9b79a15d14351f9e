/*
 * Turns a device record into its one-line text by looking its numeric codes up in two constant
 * tables. A code without a row gets a fixed fallback instead of an error, so role 3 reads
 * "Unused".
 */
#include "discovery/DeviceText.h"

namespace {

struct CodeText {
    std::int32_t code;
    const TCHAR* text;
};

constexpr CodeText kRoles[] = {{1, _T("Master")}, {2, _T("Slave")}};
constexpr CodeText kModels[] = {{1280, _T("1280")}, {2400, _T("2400")}};

// Scans the rows in order and returns a pointer to a string literal, which the caller must not
// free.
template <size_t N>
const TCHAR* TextOf(const CodeText (&table)[N], std::int32_t code, const TCHAR* otherwise) {
    for (const CodeText& row : table) {
        if (row.code == code) {
            return row.text;
        }
    }
    return otherwise;
}

} // namespace

const TCHAR* RoleText(std::int32_t role) {
    return TextOf(kRoles, role, _T("Unused"));
}

const TCHAR* ModelText(std::int32_t modelCode) {
    return TextOf(kModels, modelCode, _T("????"));
}

CString DeviceLine(const DeviceRecord& device) {
    CString line;
    line.Format(_T("%s (%s), %s-%s, %s, %s"), device.m_name, _T("TCP"),
                ModelText(device.m_modelCode), device.m_versionText, RoleText(device.m_role),
                _T("Found"));
    return line;
}
