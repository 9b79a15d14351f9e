#include "platform/NetworkInterfaces.h"
#include "platform/posix/SysSocket.h"

std::vector<NetworkInterface> GetIpv4Interfaces() {
    std::vector<NetworkInterface> result;
    for (const sys::Interface& i : sys::Interfaces()) {
        // Interface names are ASCII on every system that allows them in the first place.
        result.push_back({CString(i.name.c_str()), i.addressNet, i.netmaskNet, i.loopback});
    }
    return result;
}
