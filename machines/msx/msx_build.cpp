// Building an MSX: the built-in models as configuration tables, the model
// names, the configuration object and the builder itself.
#include <iterator>

#include "foundation/core/log.h"
#include "machines/framework/zk_mapper.h"
#include "machines/msx/memory/msx_memory.h"
#include "machines/msx/msx.h"
#include "machines/msx/msx_machine_config.h"

namespace {

// One row of a model: a device (name, ports, parameters) or a mapper (name,
// slot, sub-slot, first page, file, size in KB).
struct ModelRow {
  bool device;
  const char* name;
  const char* ports_or_file;
  const char* parameters;
  int32_t primary, secondary, page, size_kb;
};

constexpr ModelRow kModel1[] = {
    {true, "TMS9929A", "98,99", "16", 0, 0, 0, 0},
    {false, "ROM", "msx/msx.rom", "", 0, 0, 0, 0},
    {false, "RAM", "", "", 3, 0, 0, 64},
};

constexpr ModelRow kModel2[] = {
    {true, "VDP9938", "98,99,9A,9B", "128", 0, 0, 0, 0},
    {false, "ROM", "msx/msx2.rom", "", 0, 0, 0, 0},
    {false, "ROM", "msx/msx2pmus.rom", "", 3, 0, 2, 0},
    {false, "ROM", "msx/msx2ext.rom", "", 3, 1, 0, 0},
    {false, "PHILIPSFDC", "msx/philipsdisk.rom", "", 3, 1, 2, 0},
    {false, "ROM", "msx/xbasic2.rom", "", 3, 3, 2, 0},
    {false, "RAM", "", "", 3, 2, 0, 256},
    {true, "RTC", "B4,B5", "", 0, 0, 0, 0},
};

constexpr ModelRow kModel3[] = {
    {true, "VDP9958", "98,99,9A,9B", "128", 0, 0, 0, 0},
    {true, "YM2413", "7C,7D", "", 0, 0, 0, 0},
    {false, "ROM", "msx/msx2p.rom", "", 0, 0, 0, 0},
    {false, "ROM", "msx/msx2pmus.rom", "", 0, 2, 2, 0},
    {false, "ROM", "msx/msx2pext.rom", "", 3, 1, 0, 0},
    {false, "ROM", "msx/msxkanji.rom", "", 3, 1, 2, 0},
    {false, "PANASONICFDC", "msx/panasonicdisk.rom", "", 3, 2, 2, 0},
    {false, "ROM", "msx/xbasic2.rom", "", 3, 3, 2, 0},
    {false, "RAM", "", "", 3, 0, 0, 512},
    {true, "RTC", "B4,B5", "", 0, 0, 0, 0},
};

constexpr ModelRow kModel4[] = {
    {true, "VDP9958", "98,99,9A,9B", "128", 0, 0, 0, 0},
    {true, "YM2413", "7C,7D", "", 0, 0, 0, 0},
    {true, "F4DEVICE", "F4", "", 0, 0, 0, 0},
    {true, "S1990", "E4,E5", "", 0, 0, 0, 0},
    {true, "KANJI", "D8,D9,DA,DB", "msx/a1gtkfn.rom", 0, 0, 0, 0},
    {true, "TURBORPCM", "A4,A5", "", 0, 0, 0, 0},
    {true, "TURBORTIMER", "E6,E7", "", 0, 0, 0, 0},
    {true, "TURBORIO", "A7", "", 0, 0, 0, 0},
    {true, "MIDI", "E8,E9,EA,EB,EC,ED,EE,EF", "", 0, 0, 0, 0},
    {true, "SRAMMATSUCHITA", "08", "", 0, 0, 0, 0},
    {false, "ROM", "msx/a1gtbios.rom", "", 0, 0, 0, 0},
    {false, "ROM", "msx/a1gtmus.rom", "", 0, 2, 2, 0},
    {false, "ROM", "msx/a1gtopt.rom", "", 0, 3, 2, 0},
    {false, "ROM", "msx/a1gtext.rom", "", 3, 1, 0, 0},
    {false, "ROM", "msx/a1gtkdr.rom", "", 3, 1, 2, 0},
    {false, "PANASONICFDC", "msx/a1gtdos.rom", "", 3, 2, 2, 0},
    {false, "RAM", "", "", 3, 0, 0, 512},
    {true, "RTC", "B4,B5", "", 0, 0, 0, 0},
};

struct ModelName {
  const char* name;
  int32_t number;
};

constexpr ModelName kModelNames[] = {
    {"MSX", 1}, {"MSX1", 1}, {"MSX2", 2}, {"MSX2P", 3}, {"MSX2+", 3}, {"MSXTR", 4}, {"MSX3", 5}, {"KRUVA", 5},
};

template <size_t N>
void AddRows(const ModelRow (&rows)[N], MSX_MachineConfig* config) {
  for (const ModelRow& row : rows) {
    if (row.device) {
      config->AddDevice(row.name, row.ports_or_file, row.parameters);
    } else {
      config->AddMapper(row.name, row.primary, row.secondary, row.page, row.ports_or_file, row.size_kb, "");
    }
  }
}

}  // namespace

bool MSX::CreateMachine(const QEN_String& model) {
  int32_t number = 0;
  for (const ModelName& entry : kModelNames) {
    if (model.CompareNoCase(entry.name) != 0) continue;
    number = entry.number;
    break;
  }
  return CreateMachine(number);
}

bool MSX::CreateMachine(int32_t model) {
  Log("---------------------------------------------------");
  Log("CREATE MACHINE MSX_MODEL:%d", int(model));
  Log("---------------------------------------------------");
  MSX_MachineConfig config;
  FillModelConfig(model, &config);
  return BuildMachine(config);
}

bool MSX::CreateMachine(QEN_ScriptContext* configuration) {
  MSX_MachineConfig config;
  config.ReadObject(configuration);
  return BuildMachine(config);
}

void MSX::FillModelConfig(int32_t model, MSX_MachineConfig* config) {
  config->model_ = model;
  config->AddDevice("MEM", "FC,FD,FE,FF", "");
  config->AddDevice("PPI", "A8,A9,AA,AB", "");
  config->AddDevice("AY8910", "A0,A1,A2,A3", "");
  config->AddDevice("PRN", "90,91", "");
  config->SetCartridgeSlot(0, 1, 0);
  config->SetCartridgeSlot(1, 2, 0);
  switch (model) {
    case 2:
      AddRows(kModel2, config);
      config->expanded_[3] = 1;
      break;
    case 3:
      AddRows(kModel3, config);
      config->expanded_[0] = config->expanded_[3] = 1;
      break;
    case 4:
      AddRows(kModel4, config);
      config->expanded_[0] = config->expanded_[3] = 1;
      break;
    default:
      // Model 1, and every other number, under its own number.
      AddRows(kModel1, config);
      config->expanded_[3] = 1;
      break;
  }
}

bool MSX::BuildMachine(const MSX_MachineConfig& config) {
  ClearMachine();
  model_ = config.model_;
  Log("MODEL: %d", int(model_));
  Log("NUM_DEVICES:%d", int(config.device_count_));
  for (uint32_t i = 0; i < config.device_count_; ++i) {
    const MSX_MachineConfig::Device& device = config.devices_[i];
    ZK_AddDevice(this, device.name, device.ports, device.parameters);
  }
  if (!memory_) ZK_AddDevice(this, "MEM", "FC,FD,FE,FF", "");

  // Every page of every slot reads FFh until a configured mapper covers it.
  QEN_Array none(1, 1);
  if (ZK_Mapper* filler = CreateMapper("ROM", &none)) {
    filler->SetName("ROM");
    mappers_.push_back(filler);
    for (uint8_t primary = 0; primary < 4; ++primary)
      for (uint8_t secondary = 0; secondary < 4; ++secondary) filler->SetSlot(primary, secondary, 0);
  }
  for (uint32_t i = 0; i < config.mapper_count_; ++i) {
    const MSX_MachineConfig::Mapper& entry = config.mappers_[i];
    AddConfiguredMapper(entry.name, uint8_t(entry.primary), uint8_t(entry.secondary), uint32_t(entry.page), entry.file,
                        uint32_t(entry.size_kb), entry.patch);
  }
  // Without a slot system there is nothing to expand or refresh.
  if (memory_) {
    for (uint32_t primary = 0; primary < 4; ++primary) memory_->SetExpanded(primary, config.expanded_[primary] != 0);
    memory_->RefreshAll();
  }
  for (uint32_t slot = 0; slot < 4; ++slot) {
    cartridge_primary_[slot] = config.cartridge_primary_[slot];
    cartridge_secondary_[slot] = config.cartridge_secondary_[slot];
  }
  if (!video_) Log("Create Machine corrupt error :: VDP not created!!!");
  if (!memory_) Log("Create Machine corrupt error :: MEM not created!!!");
  if (!ppi_) Log("Create Machine corrupt error :: PPI not created!!!");
  FinishCreateMachine();
  return true;
}
