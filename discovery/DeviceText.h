// How a device record reads: the words for its role and model codes, and its line in the device
// list ("unit7 (TCP), 1280-ver: 1.060, Master, Found").
#pragma once

#include "discovery/DeviceRecord.h"

#include <cstdint>

// "Master", "Slave", or "Unused" for any other code.
const TCHAR* RoleText(std::int32_t role);
// "1280", "2400", or "????" for any other code.
const TCHAR* ModelText(std::int32_t modelCode);
CString DeviceLine(const DeviceRecord& device);
