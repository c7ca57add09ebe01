// The MSX factories: devices, mappers and joystick-port devices by name.
// Chips that are not part of this engine yet answer as unknown names.
#include "foundation/containers/buffer.h"
#include "foundation/containers/qen_array.h"
#include "foundation/core/log.h"
#include "machines/chips/sound/msx_moonsound.h"
#include "machines/chips/sound/msx_scc.h"
#include "machines/chips/sound/msx_sn76489.h"
#include "machines/chips/sound/msx_turbor_pcm.h"
#include "machines/chips/sound/msx_y8950.h"
#include "machines/chips/sound/msx_ym2413.h"
#include "machines/chips/v9990/msx_v9990.h"
#include "machines/chips/vdp/msx_vdp.h"
#include "machines/framework/zk_port_device.h"
#include "machines/framework/zk_rom_pages.h"
#include "machines/msx/devices/msx_ch376ds.h"
#include "machines/msx/devices/msx_midi.h"
#include "machines/msx/devices/msx_ppi.h"
#include "machines/msx/devices/msx_psg.h"
#include "machines/msx/devices/msx_rtc.h"
#include "machines/msx/devices/msx_system_devices.h"
#include "machines/msx/board/msx_zki.h"
#include "machines/msx/devices/msx_usb_reader.h"
#include "machines/msx/memory/msx_mapper.h"
#include "machines/msx/memory/msx_memory.h"
#include "machines/msx/memory/msx_sram_mappers.h"
#include "machines/msx/msx.h"
#include "machines/msx/storage/msx_tunnel.h"
#include "machines/msx/storage/msx_wd2793.h"

namespace {

enum class DeviceKind {
  kPPI,
  kMemory,
  kVideo,
  kV9990,
  kPSG,
  kSCC,
  kSN76489,
  kYM2413,
  kMoonSound,
  kY8950,
  kPrinter,
  kRTC,
  kF4,
  kS1990,
  kTurboRPCM,
  kTurboRTimer,
  kTurboRIO,
  kKanji,
  kFloppyController,
  kSRAMMatsuchita,
  kZKTunnel,
  kMIDI,
  kCH376DS,
  kGameReader,
  kBoard
};

struct DeviceName {
  const char* name;
  DeviceKind kind;
  const char* default_ports;
  int32_t chip_type;
};

constexpr DeviceName kDeviceNames[] = {
    {"PPI", DeviceKind::kPPI, "A8,A9,AA,AB", 0},
    {"AY8910", DeviceKind::kPSG, "A0,A1,A2,A3", ZK_PSG::kAY8910},
    {"YM2149", DeviceKind::kPSG, "A0,A1,A2,A3", ZK_PSG::kYM2149},
    {"PSG", DeviceKind::kPSG, "A0,A1,A2,A3", ZK_PSG::kAY8910},
    {"SCC", DeviceKind::kSCC, "", MSX_SCC::kModeSCC},
    {"SCC+", DeviceKind::kSCC, "", MSX_SCC::kModeSCCPlus},
    {"SN76489", DeviceKind::kSN76489, "", 0},
    {"YM2413", DeviceKind::kYM2413, "7C,7D", 0},
    {"fmpac", DeviceKind::kYM2413, "7C,7D", 0},
    {"msxmusic", DeviceKind::kYM2413, "7C,7D", 0},
    {"MOONSOUND", DeviceKind::kMoonSound, "7E,7F,C4,C5,C6,C7", 0},
    {"Y8950", DeviceKind::kY8950, "C0,C1", 0},
    {"YM8950", DeviceKind::kY8950, "C0,C1", 0},
    {"msxaudio", DeviceKind::kY8950, "C0,C1", 0},
    {"PRN", DeviceKind::kPrinter, "90,91", 0},
    {"PRINTER", DeviceKind::kPrinter, "90,91", 0},
    {"RTC", DeviceKind::kRTC, "B4,B5", 0},
    {"MEM", DeviceKind::kMemory, "", 0},
    {"F4DEVICE", DeviceKind::kF4, "F4", 0},
    {"S1990", DeviceKind::kS1990, "E4,E5", 0},
    {"TURBORPCM", DeviceKind::kTurboRPCM, "A4,A5", 0},
    {"TURBORTIMER", DeviceKind::kTurboRTimer, "E6,E7", 0},
    {"TURBORIO", DeviceKind::kTurboRIO, "A7", 0},
    {"KANJI", DeviceKind::kKanji, "D9,D8,DA,DB", 0},
    {"WD1772", DeviceKind::kFloppyController, "", 0},
    {"WD1793", DeviceKind::kFloppyController, "", 1},
    {"WD2793", DeviceKind::kFloppyController, "", 2},
    {"SRAMMATSUCHITA", DeviceKind::kSRAMMatsuchita, "08", 0},
    {"ZKTunnel", DeviceKind::kZKTunnel, "01", 0},
    {"MIDI", DeviceKind::kMIDI, "E8,E9,EA,EB,EC,ED,EE,EF", 0},
    {"CH376DS", DeviceKind::kCH376DS, "", 0},
    {"GAMEREADER", DeviceKind::kGameReader, "", 0},
    {"ZKI", DeviceKind::kBoard, "", 0},
    {"TMS9929A", DeviceKind::kVideo, "98,99", MSX_VDP::kTMS9929A},
    {"TMS99x8A", DeviceKind::kVideo, "98,99", MSX_VDP::kTMS99x8A},
    {"VDP9938", DeviceKind::kVideo, "98,99,9A,9B", MSX_VDP::kVDP9938},
    {"VDP9958", DeviceKind::kVideo, "98,99,9A,9B", MSX_VDP::kVDP9958},
    {"VDP9978", DeviceKind::kVideo, "98,99,9A,9B", MSX_VDP::kVDP9978},
    {"VDP9990", DeviceKind::kV9990, "60,61,62,63,64,65,66,67,68,69,6A,6B,6C,6D,6E,6F", 0},
    {"GFX9000", DeviceKind::kV9990, "60,61,62,63,64,65,66,67,68,69,6A,6B,6C,6D,6E,6F", 0},
};

// The machine's video chip; it drops the machine's reference when it goes.
class MSX_VideoChip final : public MSX_VDP {
 public:
  explicit MSX_VideoChip(MSX* msx) : MSX_VDP(msx), msx_(msx) {}
  ~MSX_VideoChip() override { msx_->ForgetDevice(this); }

 private:
  MSX* msx_;
};

ZK_Device_Interface* NewVideoChip(MSX* msx, int32_t type, int32_t count, const QEN_String* parameters) {
  const int32_t kb = count > 0 && parameters ? parameters[0].ToInt() : 0;
  auto* chip = new MSX_VideoChip(msx);
  chip->SetChip(type, kb);
  return chip;
}

// The Kanji ROM from the ROM path; null when it cannot be read.
ZK_Device_Interface* NewKanji(MSX* msx, int32_t count, const QEN_String* parameters) {
  const QEN_String file = msx->GetPath("roms") + (count > 0 ? parameters[0] : QEN_String("msxkanji.rom"));
  Buffer image;
  if (!ZK_LoadFile(file, &image, 0)) {
    Log("MSX_AddDevice :: File load error: <%s>", "KANJI");
    return nullptr;
  }
  return new MSX_Kanji(msx, image.GetData(), image.GetSize());
}

// A PSG chip's mixer channel at the volume and pan, in stereo; the gains
// come from the pan, so it is set first.
void SetStereoChannel(ZK_AudioDevice_Interface* chip, int32_t volume, int32_t pan) {
  chip->pan_ = uint8_t(pan);
  chip->stereo_ = true;
  chip->SetVolume(uint8_t(volume));
}

// The PSG's sound parameters: flags (bit 0 an SCC, bit 1 a YM2413), the
// SCC's volume, pan and five waves, the YM2413's volume and pan, and the six
// FM instruments.
ZK_Device_Interface* NewPSG(MSX* msx, int32_t chip_type, int32_t count, const QEN_String* parameters) {
  auto* psg = new MSX_PSG(msx, chip_type);
  QEN_String text[16];
  int32_t number[16] = {};
  for (int32_t i = 0; i < 16 && i < count; ++i) {
    text[i] = parameters[i].RemoveSpaces();
    number[i] = text[i].ToInt();
  }
  if (number[0] & 1) {
    auto* scc = new MSX_SCC(msx);
    psg->AttachSCC(scc);
    SetStereoChannel(scc, number[1], number[2]);
    for (uint32_t v = 0; v < MSX_SCC::kVoices; ++v) psg->SetSCCWave(v, text[3 + v]);
  }
  if (number[0] & 2) {
    auto* fm = new MSX_YM2413(msx);
    psg->AttachYM2413(fm);
    SetStereoChannel(fm, number[8], number[9]);
    for (uint32_t i = 0; i < 6; ++i) psg->fm_instrument_[i] = uint8_t(number[10 + i] << 4);
  }
  return psg;
}

ZK_Device_Interface* NewSCC(MSX* msx, int32_t mode) {
  auto* scc = new MSX_SCC(msx);
  scc->SetMode(mode);
  return scc;
}

// Parameters come as key/value pairs: "sram" with the RAM in KB, "rom"
// with a wave ROM file used as given. No ROM, no device.
ZK_Device_Interface* NewMoonSound(MSX* msx, int32_t count, const QEN_String* parameters) {
  int64_t sram_kb = 640;
  QEN_String file = msx->GetPath("roms") + "msx/moonsound.rom";
  for (int32_t i = 0; i + 1 < count; ++i) {
    if (parameters[i] == "sram") {
      sram_kb = parameters[++i].ToInt64();
    } else if (parameters[i] == "rom") {
      file = parameters[++i];
    }
  }
  // The chip addresses at most 2 MB of RAM; a bigger request is capped.
  sram_kb = sram_kb < 0 ? 0 : (sram_kb > MSX_YMF278::kMaxRamKB ? MSX_YMF278::kMaxRamKB : sram_kb);
  QEN_Array pages(8, 8);
  MSX_MoonSound* device = nullptr;
  if (ZK_LoadPagesFromFile(file, &pages) && pages.GetCount() > 0)
    device = new MSX_MoonSound(msx, uint32_t(sram_kb), &pages);
  ZK_FreePages(&pages);
  return device;
}

bool IsTrue(int32_t count, const QEN_String* parameters) {
  return count > 0 && parameters[0].CompareNoCase("true") == 0;
}

}  // namespace

ZK_Device_Interface* MSX::MakeDevice(const QEN_String& name, int32_t count, const QEN_String* parameters,
                                     QEN_String* default_ports) {
  for (const DeviceName& entry : kDeviceNames) {
    if (name.CompareNoCase(entry.name) != 0) continue;
    *default_ports = entry.default_ports;
    // The references are dropped again by the devices' destructors, so a
    // device whose ports are refused leaves none behind.
    switch (entry.kind) {
      case DeviceKind::kPPI: return ppi_ = new MSX_PPI(this);
      case DeviceKind::kMemory: return memory_ = new MSX_Memory(this);
      case DeviceKind::kVideo: return video_ = NewVideoChip(this, entry.chip_type, count, parameters);
      // A cartridge chip beside the machine's own video chip, not in its place.
      case DeviceKind::kV9990: return new MSX_V9990(this);
      case DeviceKind::kPSG: return NewPSG(this, entry.chip_type, count, parameters);
      case DeviceKind::kSCC: return NewSCC(this, entry.chip_type);
      case DeviceKind::kSN76489: return new MSX_SN76489(this);
      case DeviceKind::kYM2413: return new MSX_YM2413(this);
      case DeviceKind::kMoonSound: return NewMoonSound(this, count, parameters);
      case DeviceKind::kY8950: return new MSX_Y8950(this);
      case DeviceKind::kTurboRPCM: return new MSX_TurboRPCM(this);
      case DeviceKind::kPrinter: return new MSX_Printer(this);
      case DeviceKind::kRTC: return new MSX_RTC(this);
      case DeviceKind::kF4: return new MSX_F4Device(this, IsTrue(count, parameters));
      case DeviceKind::kS1990: return new MSX_S1990(this);
      case DeviceKind::kTurboRTimer: return new MSX_TurboRTimer(this);
      case DeviceKind::kTurboRIO: return new MSX_TurboRIO(this);
      case DeviceKind::kKanji: return NewKanji(this, count, parameters);
      case DeviceKind::kFloppyController: return new MSX_WD2793(this, entry.chip_type);
      case DeviceKind::kSRAMMatsuchita: return new MSX_SRAMMatsuchita(this);
      case DeviceKind::kZKTunnel: return new MSX_ZKTunnel(this, count, parameters);
      case DeviceKind::kMIDI: return new MSX_MIDI(this);
      case DeviceKind::kGameReader: return new MSX_GameReader(this);
      case DeviceKind::kCH376DS: return new MSX_CH376DS(this, count > 0 ? parameters[0] : QEN_String());
      case DeviceKind::kBoard: {
        auto* board = new MSX_ZKI(this);
        board->AttachToMSX(this);
        return board;
      }
    }
  }
  Log("MSX_AddDevice :: Error device not found <%s>", name.CStr());
  return nullptr;
}

ZK_Device_Interface* MSX::CreateDevice(const QEN_String& name, int32_t count, const QEN_String* parameters,
                                       QEN_String* default_ports) {
  return MakeDevice(name, count, parameters, default_ports);
}

ZK_Mapper* MSX::CreateMapper(const QEN_String& name, QEN_Array* pages) {
  Log("CreateMapper %s", name.CStr());
  bool known = false;
  MSX_Mapper* mapper = MSX_NewMapper(this, name, pages, &known);
  if (!known) Log("Error MapperName Not found: %s", name.CStr());
  Log("Mapper Created:%x", mapper ? unsigned(mapper->GetHandle()) : 0u);
  return mapper;
}

ZK_PortDevice* MSX::CreatePortDevice(uint8_t port, const QEN_String& name) {
  if (name.CompareNoCase("joystick") == 0) return new MSX_PortDevice_Joystick(this, port);
  if (name.CompareNoCase("mouse") == 0) return new MSX_PortDevice_Mouse(this, port);
  if (name.CompareNoCase("zki") == 0) return new MSX_PortDevice_ZKI(this, port);
  return nullptr;
}
