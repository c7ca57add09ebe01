// The headless screen and the install point of the host's screen.
#include "machines/framework/machine_screen.h"

namespace {

// Nothing to draw on: no pictures, so nothing reaches the other calls.
class HeadlessScreen : public MachineScreen {
 public:
  const void* Current() override { return nullptr; }
  bool GetArea(float*, float*) override { return false; }
  QEN_Texture* NewPicture(const char*, uint32_t, uint32_t, MachinePictureKind) override { return nullptr; }
  void DeletePicture(QEN_Texture*, const void*) override {}
  uint32_t PictureWidth(const QEN_Texture*) override { return 0; }
  uint32_t PictureHeight(const QEN_Texture*) override { return 0; }
  bool BeginRows(QEN_Texture*) override { return false; }
  void WriteRow(QEN_Texture*, int32_t, const uint32_t*, uint32_t) override {}
  void EndRows(QEN_Texture*) override {}
  void RemakeLevels(QEN_Texture*) override {}
  void CopyRect(QEN_Texture*, int32_t, int32_t, int32_t, int32_t, QEN_Texture*) override {}
  void DrawPicture(QEN_Texture*, const MachinePictureQuad&) override {}
  void DrawBox(float, float, uint32_t) override {}
};

MachineScreen& HeadlessScreenInstance() {
  static HeadlessScreen screen;
  return screen;
}
MachineScreen* installed_screen = nullptr;

}  // namespace

MachineScreen& GetMachineScreen() { return installed_screen ? *installed_screen : HeadlessScreenInstance(); }

void SetMachineScreen(MachineScreen* screen) { installed_screen = screen; }
