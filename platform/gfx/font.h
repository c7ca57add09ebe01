// Text drawing for the renderer's font objects: a face found by name through
// fontconfig (its aliases map "Arial" to Liberation Sans), rendered with
// FreeType into the current render target, with DejaVu Sans as the last
// resort. The face is found when the font is first drawn or measured, and
// the chosen file is logged then.
#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/gfx_types.h"

namespace gfx {

class Device;

// Formatting flags the renderer passes; every other bit is ignored.
enum TextFormat : uint32_t {
  kDtLeft = 0x0,
  kDtCenter = 0x1,
  kDtRight = 0x2,
  kDtTop = 0x0,
  kDtVCenter = 0x4,
  kDtBottom = 0x8,
  kDtWordBreak = 0x10,
  kDtSingleLine = 0x20,
  kDtCalcRect = 0x400,
};

class Font {
 public:
  // height: positive the cell height, negative the character height, in
  // pixels; 0 takes 16. weight 600 and over asks for a bold face. When no
  // face at all can be loaded (logged on first use), the font draws nothing.
  static std::unique_ptr<Font> Create(Device& device, int height, int width, int weight, int mipLevels, bool italic,
                                      int charset, int outputPrecision, int quality, int pitchAndFamily,
                                      const char* face);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  // length -1: up to the terminating zero. Draws into render target 0 inside
  // rect, or with kDtCalcRect only measures and widens rect->right and
  // rect->bottom to the text. Returns the height of the text; 0 on failure.
  int DrawTextA(const char* text, int length, Rect* rect, uint32_t format, uint32_t argb);
  // UTF-16 text.
  int DrawTextW(const uint16_t* text, int length, Rect* rect, uint32_t format, uint32_t argb);
  // Nothing is held in video memory, so device loss needs nothing.
  void OnLostDevice() {}
  void OnResetDevice() {}

  // Both find the face first if no use has yet.
  const std::string& FacePath() {
    EnsureFace();
    return path_;
  }
  int LineHeight() {
    EnsureFace();
    return lineHeight_;
  }

 private:
  struct Glyph {
    int left = 0, top = 0, advance = 0;
    int width = 0, rows = 0;
    std::vector<uint8_t> coverage;
  };
  struct Line {
    std::vector<uint32_t> chars;
    int width = 0;
  };

  friend bool AddFontFile(const char* path);
  friend bool RemoveFontFile(const char* path);

  Font(Device& device) : device_(device) {}
  void EnsureFace() {
    if (!found_.load(std::memory_order_acquire)) FindFace();
  }
  void FindFace();
  // These run under the shared configuration's lock.
  void FindFaceLocked();
  static void FindPendingFacesLocked();
  bool Load(const std::string& path, int height);
  const Glyph& GlyphOf(uint32_t code);
  int Advance(uint32_t code) { return GlyphOf(code).advance; }
  std::vector<Line> Layout(const std::vector<uint32_t>& text, uint32_t format, int maxWidth);
  int Draw(const std::vector<uint32_t>& text, Rect* rect, uint32_t format, uint32_t argb);

  Device& device_;
  // What was asked for, until the face is found.
  std::string name_;
  int pixels_ = 0;
  bool bold_ = false, italic_ = false;
  std::atomic<bool> found_{false};
  void* library_ = nullptr;  // FT_Library
  void* face_ = nullptr;     // FT_Face
  std::string path_;
  int lineHeight_ = 0, ascent_ = 0;
  std::map<uint32_t, Glyph> glyphs_;
};

// The file fontconfig picks for a family name, weight and slant; empty when
// nothing matches.
std::string FindFontFile(const char* family, bool bold, bool italic);

// Font files the process adds to the faces the lookups see. Adding a file
// that is not a font fails; a file added n times needs n removals, and
// removing one never added fails.
bool AddFontFile(const char* path);
bool RemoveFontFile(const char* path);
// The files the lookups see as the process's own, as the font library lists them.
std::vector<std::string> AddedFontFiles();

}  // namespace gfx
