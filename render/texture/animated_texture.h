// Animated textures: a table of frame textures with durations, a loop-back
// frame and optional script events (QEN_AniTexture), and independent playback
// positions onto one (QEN_AniTextureRef). Both copy the description of the
// frame they show into themselves, so every drawing path sees a plain texture.
#pragma once
#include <cstdint>

#include "render/render_resources.h"

class QEN_AniTexture : public QEN_Texture {
 public:
  struct Frame {
    QEN_Texture* texture;  // one reference held
    uint32_t duration;
    int32_t event;  // 0: none
  };

  QEN_AniTexture();
  ~QEN_AniTexture() override;
  bool IsAnimated() const override { return true; }
  void Update() override;
  uint32_t GetLoopCount() const override { return loops; }
  uint32_t GetDuration() const override;

  // Shows frame i: fires its event, then takes over its description.
  void SetFrame(uint32_t i);
  // Next index without showing it; past the last frame the loop frame.
  void Step();
  void Advance();
  // 1 when the current frame's duration had passed and the playback moved on.
  int Tick(uint32_t now);
  void TickStep(uint32_t now);
  void RecreateFrames();
  // Takes the description of a texture (the frame shown) into this one.
  void TakeDescription(const QEN_Texture& from);

  uint32_t loopFrame = 0;
  uint32_t frameStart = 0;
  uint32_t frameCount = 0;
  uint32_t currentFrame = 0;
  uint32_t loops = 0;
  float startTime = 0.0f;
  Frame* frames = nullptr;  // frameCount entries, owned
};

class QEN_AniTextureRef : public QEN_Texture {
 public:
  explicit QEN_AniTextureRef(QEN_AniTexture* animation);
  ~QEN_AniTextureRef() override;
  bool IsAnimated() const override { return true; }
  void Update() override;
  uint32_t GetLoopCount() const override { return loops; }
  uint32_t GetDuration() const override { return animation ? animation->GetDuration() : 0; }

  void SetFrame(uint32_t i);
  void Advance();
  int Tick(uint32_t now);
  void RecreateFrames();

  QEN_AniTexture* animation = nullptr;  // one reference held
  uint32_t currentFrame = 0;
  float clock = 0.0f;  // render clock at Update, then the frame count saved at each binding
  uint32_t frameStart = 0;
  uint32_t loops = 0;
};
