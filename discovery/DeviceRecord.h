// One device that answered a discovery request. Records form a list through m_next, newest
// reply first; the list's owner releases it with ReleaseDeviceList.
#pragma once

#include "platform/CString.h"

#include <cstdint>

struct DeviceRecord {
    std::uint32_t m_address;  // network byte order, the reply's source address
    std::int32_t m_role;      // 1 master, 2 slave; others as received
    std::int32_t m_modelCode; // 1280, 2400; others as received
    CString m_name;           // 0 to 8 characters
    CString m_versionText;    // "ver: 1.060"
    DeviceRecord* m_next;
};

// Frees every record of the list that begins at head, with its strings.
void ReleaseDeviceList(DeviceRecord* head);
