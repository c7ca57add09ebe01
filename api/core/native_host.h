// What the natives reach of the game object. The application shell lives
// above the natives, so it implements this interface and installs itself
// while it runs; without it the natives that need the game do nothing.
#pragma once
#include <cstdint>

class ServiceHost;

class NativeHost {
 public:
  virtual ~NativeHost() = default;
  // The quit request: a current master service's "OnSystemExit" decides.
  virtual void Exit() = 0;
  // A filled box queued at the renderer's 2-D depth.
  virtual void DrawBox(float x, float y, float width, float height, uint32_t colour, int32_t kind) = 0;

  // The main loop's rates of the last second: 0 draws, 1 updates, 2 passes.
  virtual int32_t GetFramesPerSecond(int32_t which) { return 0; }
  // FTIME of the current pass.
  virtual float GetFrameTime() { return 0.0f; }
  // Engine milliseconds less the time the game spent paused.
  virtual uint32_t GetGameTime() { return 0; }
  // The high-resolution clock in seconds.
  virtual double GetHiResTime() { return 0.0; }
  // The service tree and the timers; null where there are none.
  virtual ServiceHost* GetServiceHost() { return nullptr; }
};

void SetNativeHost(NativeHost* host);
NativeHost* GetNativeHost();
