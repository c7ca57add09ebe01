// The game's side of the Render natives: the installed RenderHost, which
// hands them the game's renderer and its drawing and resource back ends.
#pragma once
#include <cstdint>
#include <functional>

#include "foundation/core/qen_string.h"

class EventManager;
class GameDrawing;
class GameObjects;
class Render;

// What the Render natives reach: the renderer, the drawing back ends, the
// object lists render targets and textures are filed in, and the renderer's
// events. The application object installs it while it lives.
struct RenderHostLinks {
  GameDrawing* drawing = nullptr;
  GameObjects* objects = nullptr;
  std::function<Render*()> render;
  std::function<EventManager*()> events;
};
void InstallGameRenderHost(RenderHostLinks links);
void UninstallGameRenderHost();

// The same for the Texture, VirtualTexture, Font and TextDoc natives, which
// reach the application's object lists, its renderer and its folders.
struct TextureFontLinks {
  GameObjects* objects = nullptr;
  std::function<Render*()> render;
  std::function<QEN_String(int32_t)> directory;
  std::function<QEN_String()> message_path;
};
void InstallGameTextureFontHost(TextureFontLinks links);
void UninstallGameTextureFontHost();
