// The NetSocket family's registrar is declared with the others in
// api/core/native_registrars.h; this header holds what its tests reach.
#pragma once
#include <cstdint>

#include "foundation/core/qen_string.h"

// One address of NetSocket_GetIPs as scripts see it: "%d.%d.%d.%d" for IPv4,
// the standard text for IPv6.
QEN_String NetSocketAddressText(const uint8_t* bytes, bool ipv6);
