/*
 * Frees a device list front to back, reading each record's link before deleting it.
 */
#include "discovery/DeviceRecord.h"

void ReleaseDeviceList(DeviceRecord* head) {
    while (head != nullptr) {
        DeviceRecord* next = head->m_next;
        delete head;
        head = next;
    }
}
