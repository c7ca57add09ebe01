// Where a video chip's finished frames leave the machine. A chip draws its
// frame into a plain buffer of 32-bit ARGB pixels and hands rows of it to a
// picture of the screen; the host binds each picture to a texture of its own
// and draws it where the chip asks. Machines never look inside a picture.
// Until a host installs its screen (and in tests) a headless one answers:
// there is nothing to draw on, so it makes no pictures and draws nothing.
#pragma once
#include <cstdint>

class QEN_Texture;  // the host's picture: only passed around by machines

// Frame pixels are 32-bit ARGB; the screen converts them if it must.
constexpr uint32_t FramePixel(uint32_t argb) { return argb; }

// How the host keeps a picture.
enum class MachinePictureKind {
  // A chip's frame with its borders, rewritten every frame and scaled without
  // smoothing; 32-bit ARGB with room for a chain of smaller levels.
  kFrame,
  // A frame in one level of the screen's own format; making one also sets
  // the screen's sampling to clamped and unsmoothed for what is drawn after.
  kSingleLevelFrame,
  // A picture rewritten on demand (a view of chip memory), 32-bit ARGB.
  kView,
  // A picture cut from another one, 32-bit ARGB.
  kCut,
};

// A picture drawn on the screen: its rectangle, and the window of the
// picture it shows in fractions of the picture's width and height.
struct MachinePictureQuad {
  float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
  float u = 0.0f, v = 0.0f, du = 1.0f, dv = 1.0f;
};

class MachineScreen {
 public:
  virtual ~MachineScreen() = default;

  // Who is drawn on now; null when nothing is. Pictures belong to the
  // screen that was current when they were made.
  virtual const void* Current() = 0;
  // The size of the drawing area; false (and nothing set) without a screen.
  virtual bool GetArea(float* width, float* height) = 0;

  // --- Pictures: null when none can be made.
  virtual QEN_Texture* NewPicture(const char* name, uint32_t width, uint32_t height, MachinePictureKind kind) = 0;
  // Releases a picture while its owner is current; a screen that went took
  // its pictures with it.
  virtual void DeletePicture(QEN_Texture* picture, const void* owner) = 0;
  virtual uint32_t PictureWidth(const QEN_Texture* picture) = 0;
  virtual uint32_t PictureHeight(const QEN_Texture* picture) = 0;

  // --- A frame ready: rows go to the picture between BeginRows and EndRows.
  // BeginRows false: the picture cannot take rows now (EndRows was done).
  virtual bool BeginRows(QEN_Texture* picture) = 0;
  virtual void WriteRow(QEN_Texture* picture, int32_t row, const uint32_t* pixels, uint32_t count) = 0;
  virtual void EndRows(QEN_Texture* picture) = 0;
  // Remakes the smaller levels of a view from its rows.
  virtual void RemakeLevels(QEN_Texture* picture) = 0;
  // Copies a w x h rectangle at (x, y) of source to the top left of target.
  virtual void CopyRect(QEN_Texture* source, int32_t x, int32_t y, int32_t w, int32_t h, QEN_Texture* target) = 0;

  // --- Drawing, in the order of the calls.
  virtual void DrawPicture(QEN_Texture* picture, const MachinePictureQuad& quad) = 0;
  // Fills the top-left width x height of the area with an ARGB colour.
  virtual void DrawBox(float width, float height, uint32_t colour) = 0;
};

// The screen machines use; never null (the headless one when none is installed).
MachineScreen& GetMachineScreen();
// Installs the host's screen; null goes back to the headless one. Not owned.
void SetMachineScreen(MachineScreen* screen);
