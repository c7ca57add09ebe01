// The MSX device factory's sound chips: names, classes and default ports,
// the chips on their ports, and the PSG's sound parameters that attach an
// SCC and a YM2413 which copy the PSG's tone registers.
#include <gtest/gtest.h>

#include <string>

#include "machines/chips/sound/msx_scc.h"
#include "machines/chips/sound/msx_sn76489.h"
#include "machines/chips/sound/msx_turbor_pcm.h"
#include "machines/chips/sound/msx_y8950.h"
#include "machines/chips/sound/msx_ym2413.h"
#include "machines/msx/devices/msx_psg.h"
#include "tests/machines/msx/msx_test_machine.h"

namespace {

using msxtest::PortList;
using msxtest::TestMSX;

TEST(MsxSoundDevices, FactoryNamesMakeTheChipsOnTheirDefaultPorts) {
  struct Case {
    const char* name;
    const char* ports;
    const char* device_name;
  };
  const Case cases[] = {
      {"SCC", "", "SCC"},           {"scc+", "", "SCC"},           {"SN76489", "", "SN76489"},
      {"YM2413", "7C,7D", "YM2413"}, {"fmpac", "7C,7D", "YM2413"}, {"MSXMUSIC", "7C,7D", "YM2413"},
      {"TurboRPCM", "A4,A5", "TURBOR_PCM"},
      {"Y8950", "C0,C1", "Y8950"},   {"YM8950", "C0,C1", "Y8950"}, {"MsxAudio", "C0,C1", "Y8950"},
  };
  for (const Case& c : cases) {
    TestMSX m;
    ZK_Device_Interface* device = ZK_AddDevice(&m, c.name, "", "");
    ASSERT_NE(device, nullptr) << c.name;
    EXPECT_EQ(PortList(device), c.ports) << c.name;
    const std::string name = c.name;
    if (name == "SCC" || name == "scc+") {
      auto* scc = dynamic_cast<MSX_SCC*>(device);
      ASSERT_NE(scc, nullptr);
      EXPECT_EQ(scc->GetMode(), name == "SCC" ? MSX_SCC::kModeSCC : MSX_SCC::kModeSCCPlus);
    } else if (name == "SN76489") {
      EXPECT_NE(dynamic_cast<MSX_SN76489*>(device), nullptr);
    } else if (c.ports == std::string("C0,C1")) {
      EXPECT_NE(dynamic_cast<MSX_Y8950*>(device), nullptr) << c.name;
    } else if (name == "TurboRPCM") {
      EXPECT_NE(dynamic_cast<MSX_TurboRPCM*>(device), nullptr);
    } else {
      EXPECT_NE(dynamic_cast<MSX_YM2413*>(device), nullptr) << c.name;
    }
  }
}

TEST(MsxSoundDevices, ChipsAnswerOnTheirPorts) {
  TestMSX m;
  auto* fm = dynamic_cast<MSX_YM2413*>(ZK_AddDevice(&m, "YM2413", "", ""));
  ASSERT_NE(fm, nullptr);
  m.cpu().Out(0x7C, 0x30);
  m.cpu().Out(0x7D, 0x25);
  EXPECT_EQ(fm->ReadRegister(0x30), 0x25u);
  EXPECT_EQ(m.cpu().In(0x7D), 0x25);
  ASSERT_NE(ZK_AddDevice(&m, "TURBORPCM", "", ""), nullptr);
  EXPECT_EQ(m.cpu().In(0xA5), 0x80);
  m.cpu().Out(0xA5, 0x10);
  m.cpu().Out(0xA4, 0x81);
  EXPECT_EQ(m.cpu().In(0xA5), 0x10);
  m.cpu().Out(0xA4, 0x80);
  EXPECT_EQ(m.cpu().In(0xA5), 0x90);
}

TEST(MsxSoundDevices, PsgParametersAttachAnSccWithItsWaves) {
  TestMSX m;
  auto* psg = dynamic_cast<MSX_PSG*>(ZK_AddDevice(&m, "AY8910", "", "1,200,0"));
  ASSERT_NE(psg, nullptr);
  auto* scc = dynamic_cast<MSX_SCC*>(psg->GetSCC());
  ASSERT_NE(scc, nullptr);
  EXPECT_EQ(m.FindDevice("SCC"), nullptr) << "the PSG's own chip, not in the device list";
  EXPECT_EQ(scc->GetMode(), MSX_SCC::kModeSCC);
  EXPECT_EQ(scc->volume_, 200);
  EXPECT_EQ(scc->pan_, 0);
  EXPECT_TRUE(scc->stereo_);
  EXPECT_EQ(scc->left_gain_, 0);
  EXPECT_EQ(scc->right_gain_, 200);
  for (uint32_t r = 0; r < 0x80; ++r) ASSERT_EQ(scc->ReadRegister(r), 0u) << r;
  // 7 = F8h (every tone on) enables SCC voices 0-4.
  psg->WriteRegister(7, 0xF8);
  EXPECT_EQ(scc->ReadRegister(0x8F), 0x1Fu);

  // Waves as hexadecimal pairs; a short text leaves zeros; voice 4 apart from voice 3.
  TestMSX w;
  auto* waved = dynamic_cast<MSX_PSG*>(ZK_AddDevice(&w, "YM2149", "", "1, 255, 127, 0102ff, , , 7F, 80 81"));
  ASSERT_NE(waved, nullptr);
  auto* chip = dynamic_cast<MSX_SCC*>(waved->GetSCC());
  ASSERT_NE(chip, nullptr);
  EXPECT_EQ(chip->ReadRegister(0x00), 0x01u);
  EXPECT_EQ(chip->ReadRegister(0x01), 0x02u);
  EXPECT_EQ(chip->ReadRegister(0x02), 0xFFu);
  EXPECT_EQ(chip->ReadRegister(0x03), 0x00u);
  EXPECT_EQ(chip->ReadRegister(0x60), 0x7Fu);
  chip->SetMode(MSX_SCC::kModeCompatible);  // voice 4 reads at A0 in this mode
  EXPECT_EQ(chip->ReadRegister(0xA0), 0x80u) << "spaces are removed";
  EXPECT_EQ(chip->ReadRegister(0xA1), 0x81u);
}

TEST(MsxSoundDevices, PsgParametersAttachAYm2413ThatFollowsChannelA) {
  TestMSX m;
  auto* psg = dynamic_cast<MSX_PSG*>(ZK_AddDevice(&m, "AY8910", "", "2,0,0,,,,,,150,30,1,2,3,4,5,6"));
  ASSERT_NE(psg, nullptr);
  EXPECT_EQ(psg->GetSCC(), nullptr);
  auto* fm = dynamic_cast<MSX_YM2413*>(psg->GetYM2413());
  ASSERT_NE(fm, nullptr);
  EXPECT_EQ(fm->volume_, 150);
  EXPECT_EQ(fm->pan_, 30);
  EXPECT_TRUE(fm->stereo_);
  const uint8_t instruments[6] = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(psg->fm_instrument_[i], instruments[i]) << i;
  psg->WriteRegister(0, 254);
  psg->WriteRegister(1, 0);
  psg->WriteRegister(8, 15);
  psg->WriteRegister(7, 0x3E);
  psg->Render(10);
  EXPECT_EQ(fm->ReadRegister(0x10), 0x22u);
  EXPECT_EQ(fm->ReadRegister(0x13), 0x22u);
  EXPECT_EQ(fm->ReadRegister(0x20), 0x17u);
  EXPECT_EQ(fm->ReadRegister(0x23), 0x17u);
  EXPECT_EQ(fm->ReadRegister(0x30), 0x10u);
  EXPECT_EQ(fm->ReadRegister(0x33), 0x40u);
  EXPECT_FALSE(fm->skip_) << "channel A keyed on an FM voice";
}

}  // namespace
