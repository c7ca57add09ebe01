// The interface board is built with the MSX but plugs into the ZX and the
// CPC too. Machine folders do not include each other, so their factories
// reach the board through these entries, which the board's library fills.
#pragma once
#include <cstdint>

class ZK_Device_Interface;
class ZK_Machine;
class ZK_PortDevice;

enum class ZK_BoardMachine { kZX, kCPC };

struct ZK_BoardLink {
  ZK_Device_Interface* (*new_device)(ZK_Machine* machine) = nullptr;
  ZK_PortDevice* (*new_port_device)(ZK_Machine* machine, uint8_t port, ZK_BoardMachine kind) = nullptr;
};

void ZK_SetBoardLink(const ZK_BoardLink& link);
const ZK_BoardLink& ZK_GetBoardLink();
