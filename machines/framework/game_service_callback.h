// The operations a game service calls on the object it drives, in this slot
// order. Machines implement it so that a service can draw one every frame.
#pragma once

class QEN_GameServiceCallback {
 public:
  virtual void Init() {}
  virtual void PreFinal() {}
  virtual void Final() {}
  virtual void Destroy() {}
  virtual void Move() {}
  virtual void Draw() {}
  virtual void Start() {}
  virtual void Stop() {}
  virtual void Pause() {}
  virtual void Resume() {}
  virtual ~QEN_GameServiceCallback() = default;
};
