// SDL2 lives in the module kolven_sdl.so, loaded beside the program on the
// first need of a display, an event queue, sound output, controllers, the
// clipboard or the cursor: its forty-odd libraries then cost nothing to a run
// without them (a headless one). The module hands the functions over as a
// table; SDL's types, constants and macros come from its headers here.
#pragma once
#include <SDL.h>

struct SDL_SysWMinfo;

namespace plat {

// Every SDL function the platform layer calls, by its name without "SDL_".
// clang-format off
#define KOLVEN_SDL_CALLS(X) X(CaptureMouse) X(CloseAudioDevice) X(CreateColorCursor) \
  X(CreateRGBSurfaceWithFormatFrom) X(CreateRenderer) X(CreateTexture) X(CreateWindow) X(CreateWindowFrom) \
  X(DestroyRenderer) X(DestroyTexture) X(DestroyWindow) X(EventState) X(FlushEvents) X(FreeCursor) X(FreeSurface) \
  X(GetClipboardText) X(GetClosestDisplayMode) X(GetCurrentVideoDriver) X(GetCursor) X(GetDefaultCursor) \
  X(GetDesktopDisplayMode) X(GetDisplayMode) X(GetError) X(GetKeyFromScancode) X(GetModState) X(GetMouseState) \
  X(GetNumDisplayModes) X(GetRendererInfo) X(GetScancodeFromName) X(GetWindowBordersSize) X(GetWindowDisplayIndex) \
  X(GetWindowDisplayMode) X(GetWindowFlags) X(GetWindowID) X(GetWindowPosition) X(GetWindowSize) X(HapticClose) \
  X(HapticDestroyEffect) X(HapticNewEffect) X(HapticOpenFromJoystick) X(HapticRunEffect) X(HapticStopAll) \
  X(HapticStopEffect) X(HideWindow) X(InitSubSystem) X(JoystickAttachVirtualEx) X(JoystickClose) \
  X(JoystickDetachVirtual) X(JoystickGetAttached) X(JoystickGetAxis) X(JoystickGetButton) \
  X(JoystickGetDeviceInstanceID) X(JoystickGetHat) X(JoystickInstanceID) X(JoystickIsHaptic) X(JoystickNumAxes) \
  X(JoystickNumButtons) X(JoystickNumHats) X(JoystickOpen) X(JoystickSetVirtualAxis) X(JoystickSetVirtualButton) \
  X(JoystickSetVirtualHat) X(JoystickUpdate) X(MaximizeWindow) X(MinimizeWindow) X(NumJoysticks) X(OpenAudioDevice) \
  X(PauseAudioDevice) X(PeepEvents) X(PollEvent) X(PumpEvents) X(PushEvent) X(QuitSubSystem) X(RaiseWindow) \
  X(RegisterEvents) X(RenderClear) X(RenderCopy) X(RenderPresent) X(RenderSetVSync) X(SetClipboardText) X(SetCursor) \
  X(SetHint) X(SetModState) X(SetWindowBordered) X(SetWindowDisplayMode) X(SetWindowFullscreen) X(SetWindowGrab) \
  X(SetWindowPosition) X(SetWindowResizable) X(SetWindowSize) X(SetWindowTitle) X(ShowCursor) \
  X(ShowSimpleMessageBox) X(ShowWindow) X(UpdateTexture) X(VideoInit) X(VideoQuit) X(WarpMouseInWindow) X(WasInit) \
  X(free)
// clang-format on

struct SdlCalls {
#define KOLVEN_SDL_MEMBER(name) decltype(&::SDL_##name) name;
  KOLVEN_SDL_CALLS(KOLVEN_SDL_MEMBER)
#undef KOLVEN_SDL_MEMBER
  // Declared with the window-system header, which only the module includes.
  SDL_bool (*GetWindowWMInfo)(SDL_Window* window, SDL_SysWMinfo* info);
};

// Loads the module once; false when it is missing or does not load, which
// the callers take as SDL failing to start.
bool LoadSdl();
// True once the module is loaded; nothing loads it.
bool SdlLoaded();
// True when SDL's library is in the process, loaded by the module or linked
// by the program itself (tests that drive SDL).
bool SdlInProcess();
// The table, loading the module if it is not yet; callers that may run
// without it ask LoadSdl() first.
const SdlCalls& Sdl();

}  // namespace plat

extern "C" const plat::SdlCalls* kolven_sdl_calls();
