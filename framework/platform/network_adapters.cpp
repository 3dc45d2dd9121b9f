/*
 * Lists the machine's 6-byte link addresses by walking the getifaddrs list and keeping only
 * non-loopback AF_PACKET entries.
 */
#include "framework/platform/network_adapters.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netpacket/packet.h>
#include <sys/socket.h>

#include <cstring>
#include <memory>

namespace Talvik::platform {

namespace {

struct IfAddrsFree {
    void operator()(ifaddrs* list) const { freeifaddrs(list); }
};

}  // namespace

bool ReadHardwareAddresses(std::vector<HardwareAddress>* out) {
    ifaddrs* raw = nullptr;
    if (getifaddrs(&raw) != 0)
        return false;
    // Frees the list on every return path.
    const std::unique_ptr<ifaddrs, IfAddrsFree> list(raw);

    std::vector<HardwareAddress> found;
    for (const ifaddrs* it = list.get(); it != nullptr; it = it->ifa_next) {
        // Each interface has exactly one AF_PACKET entry, which carries its link address.
        if (it->ifa_addr == nullptr || it->ifa_addr->sa_family != AF_PACKET)
            continue;
        if ((it->ifa_flags & IFF_LOOPBACK) != 0)
            continue;
        sockaddr_ll link;
        // Copied into a sockaddr_ll to read its address length and address bytes.
        std::memcpy(&link, it->ifa_addr, sizeof(link));
        if (link.sll_halen != 6)
            continue;
        HardwareAddress address;
        std::memcpy(address.data(), link.sll_addr, address.size());
        found.push_back(address);
    }
    // Collected apart, then appended in one step after what *out already holds.
    out->insert(out->end(), found.begin(), found.end());
    return true;
}

}  // namespace Talvik::platform
