// The description an MSX is built from: devices on ports with parameters,
// mappers in slots with ROM files, expanded primary slots and cartridge
// slots. The built-in models fill it from tables; scripts describe it with
// an object whose properties are read here.
#pragma once
#include <cstdint>

#include "foundation/core/qen_string.h"

class QEN_ScriptContext;

class MSX_MachineConfig {
 public:
  static constexpr uint32_t kMaxEntries = 32;

  struct Mapper {
    int32_t primary = 0, secondary = 0, page = 0;
    QEN_String file, name;
    int32_t size_kb = 0;
    QEN_String patch;
  };
  struct Device {
    QEN_String name, ports, parameters;
  };

  MSX_MachineConfig();
  // Past 32 entries: "AddDevice Error" / "AddMapper Error", nothing added.
  void AddDevice(const QEN_String& name, const QEN_String& ports, const QEN_String& parameters);
  void AddMapper(const QEN_String& name, int32_t primary, int32_t secondary, int32_t page, const QEN_String& file,
                 int32_t size_kb, const QEN_String& patch);
  // Slots 4 and up (also negative ids) log "SetCartridgeSlot Error".
  void SetCartridgeSlot(uint32_t id, int32_t primary, int32_t secondary);
  // Reads a script object's "model", "sslotexp", "cartridgeList",
  // "deviceList" and "mapperList".
  void ReadObject(QEN_ScriptContext* object);

  int32_t model_ = 0;
  uint8_t expanded_[4] = {};
  int32_t cartridge_primary_[4] = {-1, -1, -1, -1};
  int32_t cartridge_secondary_[4] = {-1, -1, -1, -1};
  uint32_t mapper_count_ = 0;
  Mapper mappers_[kMaxEntries];
  uint32_t device_count_ = 0;
  Device devices_[kMaxEntries];
};

// A property of the object read as text; empty when it has none.
QEN_String GetObjectPropertyText(QEN_ScriptContext* object, const char* name);
