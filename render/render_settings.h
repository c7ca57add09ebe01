// The renderer's plain settings, grouped by the part that changes them: the
// screen mapping (changed by the screen-geometry calls and the redirection to
// targets), the fog (the fog calls), what the device was opened with (device
// creation), the options the application turns, and what the draw being set
// up carries for the scene's shader constants. Render keeps one of each and
// hands them out read-only, apart from the options.
#pragma once
#include <cstdint>

#include "foundation/core/qen_string.h"
#include "platform/gfx/device.h"

struct CameraView;
class QEN_Material;
struct Matrix;

// How 2-D coordinates reach the back buffer: the back buffer's size, the
// virtual resolution scripts draw in, and the scale and offset between them.
struct RenderScreen {
  int width = 0, height = 0;
  int virtualWidth = 1024, virtualHeight = 768;
  int createdWidth = 0, createdHeight = 0;
  int orientation = 0;  // 1 and 2 swap the back buffer's sides
  // The back buffer over the virtual size; the user's 2-D scale; their product.
  float screenScaleX = 1.0f, screenScaleY = 1.0f;
  float userScaleX = 1.0f, userScaleY = 1.0f;
  float scale2DX = 1.0f, scale2DY = 1.0f;
  int offset2DX = 0, offset2DY = 0;
  float offsetHalfX = -0.5f, offsetHalfY = -0.5f;  // the offset less half a pixel
};

struct RenderFog {
  bool request = false;
  float start = 0.0f, end = 0.0f;
  uint32_t color = 0;
  bool inverse = false;  // the device wants the distances negated
};

// What the device was opened with and the formats chosen for it.
struct RenderDeviceSetup {
  uint32_t colorDepth = 0, refreshRate = 0;
  bool vsync = false;
  int displayMode = 0;
  uint32_t vertexProcessing = 0;
  uint32_t backBufferFormat = 0, depthStencilFormat = 0;
  bool stencilPresent = false;
  bool colorTargetsSupported = false, depthTargetsSupported = false;
  uint32_t textureRGBFormat = gfx::kFmtR8G8B8, textureARGBFormat = gfx::kFmtA8R8G8B8;
  uint32_t textureRGBFormatLow = 0, textureARGBFormatLow = 0;
  uint32_t bumpFormat = gfx::kFmtR8G8B8;
  bool bumpMapping = false;
};

// Knobs with no rule between them: the application and the scene set them
// freely and the renderer reads them where it applies them.
struct RenderOptions {
  bool clearEnabled = true;
  uint32_t clearColor = 0xff000000;
  bool zMirror = true;
  float depth2D = 0.0f, rhw2D = 1.0f;
  bool round2D = false;  // 2-D text positions rounded to whole pixels
  bool filter2DLinear = true;
  uint32_t texAddressU = 3, texAddressV = 3, texFilter = 2, alphaRef = 1;
  uint32_t cullMode = gfx::kCullCw;
  uint32_t multisampleType = 0;  // asked before the device opens
  bool mipmapping = false;
  int textureQuality = 0;        // 0 and 1 full formats, 2 the low forms
  bool paletteTextures = false;  // nothing turns it on
  bool textureLock = false;      // new plain textures get flag 0x100
  int maxTextureWidth = 1024, maxTextureHeight = 1024;
  bool pow2Textures = false;
  QEN_String texturePath;  // the folder textures load from
  QEN_String shaderFolder;
};

// What the draw being set up carries for the scene's shader constants.
struct RenderDrawContext {
  CameraView* camera = nullptr;
  QEN_Material* material = nullptr;
  const Matrix* bones = nullptr;  // null without
  uint32_t boneCount = 0;
  int32_t geometryId = 0;
};
