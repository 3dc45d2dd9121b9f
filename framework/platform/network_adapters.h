#pragma once
// The machine's network hardware addresses, read with getifaddrs in place of the
// Windows adapter list. Any thread; keeps no state.

#include <array>
#include <cstdint>
#include <vector>

namespace Talvik::platform {

using HardwareAddress = std::array<uint8_t, 6>;

// Appends the 6-byte hardware address of every interface that has one, in the order
// the kernel lists them; loopback and interfaces without a 6-byte address (tunnels)
// are left out, as the Windows list has no such adapters. Returns false, leaving
// *out untouched, when the interfaces cannot be read.
bool ReadHardwareAddresses(std::vector<HardwareAddress>* out);

}  // namespace Talvik::platform
