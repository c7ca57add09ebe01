// The physics of one sprite manager: up to 16 scenes, stepped together once
// per update pass (before the sprites move), and the dump of their state.
#pragma once
#include <array>
#include <cstdint>
#include <memory>

#include "sprites2d/phy2d_debug_draw.h"
#include "sprites2d/phy2d_scene.h"

// Set once by the constructor; only the draw flags are read.
struct Phy2DSettings {
  float view_center_x = 0.0f;
  float view_center_y = 20.0f;
  float frequency = 60.0f;
  int32_t velocity_iterations = 8;
  int32_t position_iterations = 3;
  int32_t draw_shapes = 1;
  int32_t draw_joints = 1;
  int32_t draw_aabbs = 0;
  int32_t draw_pairs = 0;
  int32_t draw_contact_points = 0;
  int32_t draw_contact_normals = 0;
  int32_t draw_contact_forces = 0;
  int32_t draw_friction_forces = 0;
  int32_t draw_centers_of_mass = 0;
  int32_t draw_statistics = 0;
  int32_t draw_profile = 0;
  int32_t warm_starting = 1;
  int32_t continuous_collision = 1;
  int32_t sub_stepping = 0;
  int32_t pause = 0;
  int32_t single_step = 0;
};

class Phy2DSceneManager {
 public:
  static constexpr int kMaxScenes = 16;
  // Scene steps are taken by frame time / divider.
  static constexpr uint8_t kStepByFrameTime = 0;
  // The divider itself is the step.
  static constexpr uint8_t kStepByDivider = 1;

  Phy2DSceneManager();
  ~Phy2DSceneManager();
  Phy2DSceneManager(const Phy2DSceneManager&) = delete;
  Phy2DSceneManager& operator=(const Phy2DSceneManager&) = delete;

  // frame_time is the frame time unit of the pass.
  void Step(float frame_time);
  void SetStepMode(uint8_t mode) { step_mode_ = mode; }
  void SetStepDivider(float divider) { step_divider_ = divider; }
  void SetFixedStep(float seconds) { fixed_step_ = seconds; }
  void SetStop(bool on) { stop_ = on ? 1 : 0; }

  // Null once all slots are in use or when the scene cannot be set up.
  Phy2DScene* AddScene(const char* name);
  // Also for a scene in no slot; removing the main scene leaves no main scene.
  void RemoveScene(Phy2DScene* scene);
  void ResetPhysics();
  // Writes through Phy2D_Log.
  void Dump() const;

  // Replaces the debug draw with a new one calling this callback, hands it to
  // the main scene's world, and sets its flags from the settings.
  void SetDebugDraw(Phy2DLineCallback callback);
  // The main scene's world draws itself through the debug draw (nothing
  // without one, or while the world steps).
  void DrawDebugData();
  Phy2DDebugDraw* DebugDraw() const { return debug_draw_.get(); }

  Phy2DScene* MainScene() const { return main_scene_; }
  Phy2DScene* GetScene(int index) const;
  int SceneCount() const { return scene_count_; }
  float FixedStep() const { return fixed_step_; }
  float StepDivider() const { return step_divider_; }
  uint8_t StepMode() const { return step_mode_; }
  int32_t StepCounter() const { return step_counter_; }
  bool Stopped() const { return stop_ != 0; }
  const Phy2DSettings& Settings() const { return settings_; }

 private:
  float TimeStep(float frame_time) const;

  std::array<std::unique_ptr<Phy2DScene>, kMaxScenes> scenes_;
  int scene_count_ = 0;
  Phy2DScene* main_scene_ = nullptr;
  float fixed_step_ = 1.0f / 60.0f;
  float step_divider_ = 25.0f;
  uint8_t step_mode_ = kStepByFrameTime;
  Phy2DSettings settings_;
  int32_t step_counter_ = 0;
  uint8_t stop_ = 0;
  std::unique_ptr<Phy2DDebugDraw> debug_draw_;
};
