// The device list: the discovery button fills it, choosing a line makes that device the remote end.
#include "ui/PelkoDlg.h"

#include "discovery/DeviceText.h"
#include "discovery/Discovery.h"
#include "platform/WinSock.h"
#include "transport/Protocol.h"

void CPelkoDlg::OnDiscover() {
    m_deviceList.ResetContent();
    DeviceRecord* found = DiscoverDevices();
    ReleaseDeviceList(m_devices);
    m_devices = found;
    for (DeviceRecord* device = m_devices; device != nullptr; device = device->m_next) {
        const int index = m_deviceList.AddString(DeviceLine(*device));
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
