// Scripted USB devices for tests: with the environment setting
// KOLVEN_TEST_USB=<file> every USB context the engine makes sees the devices
// that file describes instead of the machine's. The devices loop back: the
// bytes of an OUT transfer on endpoint n come back on the next IN transfer of
// endpoint n | 0x80, and a host-to-device control transfer's bytes come back
// on the next device-to-host one. Lines (blank ones and "#" lines skipped):
//   device <13 descriptor numbers> <manufacturer>|<product>
//       type, USB release, class, subclass, protocol, packet size 0, vendor,
//       product, device release, manufacturer index, product index, serial
//       index, configurations (decimal or 0x hex); texts may hold spaces
//   in <endpoint> <hex bytes>     a chunk the last device's IN endpoint delivers
//   control <hex bytes>           an answer to the last device's next
//                                 device-to-host control transfer
//   kernel <answer>               the last device's kernel-driver query answer
// An IN transfer with nothing waiting times out (LIBUSB_ERROR_TIMEOUT).
#pragma once
#include <memory>

#include "platform/usb_backend.h"

namespace plat {

// Null when the setting is absent or its file cannot be read.
std::unique_ptr<UsbBackend> MakeUsbTestFeed();

}  // namespace plat
