/*
 * Lists the IPv4 addresses of the adapters that are up, one entry for each address, so an adapter
 * with two addresses appears twice. The system fills one buffer with records linked by pointers
 * into that same buffer, so it has to outlive both loops.
 */
#include "platform/NetworkInterfaces.h"

// The adapter list needs the socket types declared first.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <iphlpapi.h>

#include <memory>

std::vector<NetworkInterface> GetIpv4Interfaces() {
    std::vector<NetworkInterface> result;
    constexpr ULONG kFlags =
        GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
    ULONG size = 16 * 1024;
    std::unique_ptr<unsigned char[]> buffer;
    ULONG status = ERROR_BUFFER_OVERFLOW;
    // The list can grow between the call that sizes it and the one that fills it.
    for (int attempt = 0; attempt < 4 && status == ERROR_BUFFER_OVERFLOW; ++attempt) {
        // A call that finds the buffer too small writes the size it needs into size, so the next
        // attempt allocates that much. After four attempts the result is an empty list.
        buffer = std::make_unique<unsigned char[]>(size);
        status = GetAdaptersAddresses(AF_INET, kFlags, nullptr,
                                      reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.get()), &size);
    }
    if (status != NO_ERROR) {
        return result;
    }
    for (auto* a = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.get()); a != nullptr;
         a = a->Next) {
        if (a->OperStatus != IfOperStatusUp) {
            continue;
        }
        for (auto* u = a->FirstUnicastAddress; u != nullptr; u = u->Next) {
            if (u->Address.lpSockaddr == nullptr || u->Address.lpSockaddr->sa_family != AF_INET) {
                continue;
            }
            const auto* in = reinterpret_cast<const sockaddr_in*>(u->Address.lpSockaddr);
            ULONG mask = 0;
            ConvertLengthToIpv4Mask(u->OnLinkPrefixLength, &mask);
            result.push_back({CString(a->FriendlyName), in->sin_addr.s_addr, mask,
                              a->IfType == IF_TYPE_SOFTWARE_LOOPBACK});
        }
    }
    return result;
}
