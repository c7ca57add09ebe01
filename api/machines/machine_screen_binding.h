// The machines' screen on the renderer: each picture a machine asks for is a
// texture of the current renderer, frame rows are written into it and
// pictures are drawn as textured quads.
#pragma once
#include "machines/framework/machine_screen.h"

class RenderMachineScreen : public MachineScreen {
 public:
  const void* Current() override;
  bool GetArea(float* width, float* height) override;
  QEN_Texture* NewPicture(const char* name, uint32_t width, uint32_t height, MachinePictureKind kind) override;
  void DeletePicture(QEN_Texture* picture, const void* owner) override;
  uint32_t PictureWidth(const QEN_Texture* picture) override;
  uint32_t PictureHeight(const QEN_Texture* picture) override;
  bool BeginRows(QEN_Texture* picture) override;
  void WriteRow(QEN_Texture* picture, int32_t row, const uint32_t* pixels, uint32_t count) override;
  void EndRows(QEN_Texture* picture) override;
  void RemakeLevels(QEN_Texture* picture) override;
  void CopyRect(QEN_Texture* source, int32_t x, int32_t y, int32_t w, int32_t h, QEN_Texture* target) override;
  void DrawPicture(QEN_Texture* picture, const MachinePictureQuad& quad) override;
  void DrawBox(float width, float height, uint32_t colour) override;
};

// Installs the renderer's screen for the machines while it lives; the screen
// that was installed before comes back after.
class ScopedRenderMachineScreen {
 public:
  ScopedRenderMachineScreen();
  ~ScopedRenderMachineScreen();
  ScopedRenderMachineScreen(const ScopedRenderMachineScreen&) = delete;
  ScopedRenderMachineScreen& operator=(const ScopedRenderMachineScreen&) = delete;

 private:
  RenderMachineScreen screen_;
  MachineScreen* previous_;
};
