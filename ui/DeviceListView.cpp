// The device list: the discovery button fills it, choosing a line makes that device the remote end.
#include "ui/PelkoDlg.h"

#include "discovery/Discovery.h"
#include "platform/WinSock.h"
#include "transport/Protocol.h"

namespace {

struct CodeText {
    std::int32_t code;
    const TCHAR* text;
};

constexpr CodeText kRoles[] = {{1, _T("Master")}, {2, _T("Slave")}};
constexpr CodeText kModels[] = {{1280, _T("1280")}, {2400, _T("2400")}};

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

void CPelkoDlg::OnDiscover() {
    m_deviceList.ResetContent();
    DeviceRecord* found = DiscoverDevices();
    ReleaseDeviceList(m_devices);
    m_devices = found;
    for (DeviceRecord* device = m_devices; device != nullptr; device = device->m_next) {
        CString line;
        line.Format(_T("%s (%s), %s-%s, %s, %s"), device->m_name, _T("TCP"),
                    TextOf(kModels, device->m_modelCode, _T("????")), device->m_versionText,
                    TextOf(kRoles, device->m_role, _T("Unused")), _T("Found"));
        const int index = m_deviceList.AddString(line);
        // A refused line is left out; its record stays with the list.
        if (index >= 0) {
            m_deviceList.SetItemData(index, reinterpret_cast<DWORD_PTR>(device));
        }
    }
}

void CPelkoDlg::OnSelChangeDeviceList() {
    const int index = m_deviceList.GetCurSel();
    if (index < 0) {
        return;
    }
    const auto* device = reinterpret_cast<const DeviceRecord*>(m_deviceList.GetItemData(index));
    m_remoteAddress.SetAddress(ws::htonl(device->m_address));
    m_remotePort = DEVICE_PORT;
    UpdateData(FALSE);
}
