// The device list: the discovery button fills it, choosing a line makes that device the remote end.
#include "ui/PelkoDlg.h"

#include "discovery/Discovery.h"
#include "platform/WinSock.h"
#include "transport/Protocol.h"

namespace {

const TCHAR* RoleText(std::int32_t role) {
    switch (role) {
    case 1:
        return _T("Master");
    case 2:
        return _T("Slave");
    default:
        return _T("Unused");
    }
}

const TCHAR* ModelText(std::int32_t modelCode) {
    switch (modelCode) {
    case 1280:
        return _T("1280");
    case 2400:
        return _T("2400");
    default:
        return _T("????");
    }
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
                    ModelText(device->m_modelCode), device->m_versionText, RoleText(device->m_role),
                    _T("Found"));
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
