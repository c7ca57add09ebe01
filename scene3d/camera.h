// QEN_Camera: a 3-D view (eye, target, up, field of view, planes, aspect or
// orthographic zoom) and the view and projection matrices it hands to the
// renderer. It carries a script of its own and can ride camera paths: keyed
// eye, rotation and optional target over a frame range.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/core/qen_string.h"
#include "foundation/maths/geometry.h"
#include "foundation/maths/matrix.h"
#include "foundation/maths/quaternion.h"
#include "foundation/maths/vector.h"
#include "render/drawables.h"
#include "scene3d/qen_object.h"
#include "scene3d/scene_script_service.h"

class Render;

constexpr uint64_t kCameraTypeMask = 0x80;
constexpr uint64_t kCameraPathTypeMask = 0x40;
constexpr int32_t kCameraPathVersion = 51;

struct CameraPathKey {
  int32_t frame = 0;  // as read; key k belongs to first frame + k
  Vec3 eye;
  Quaternion rotation;
  Vec3 target;  // only when the path has targets
};

struct QEN_CameraPath {
  uint64_t type_mask = kCameraPathTypeMask;
  uint32_t first_frame = 0, last_frame = 0;
  QEN_String name;
  uint8_t has_targets = 0;
  std::vector<CameraPathKey> keys;
  float fov = 0.0f;
  float near_plane = 1.0f;
  float far_plane = 100000.0f;
};

// A camera-path file's image; null when it is not one or is damaged (a count
// beyond the bytes left, fewer keys than frames, a frame range backwards).
std::unique_ptr<QEN_CameraPath> ReadCameraPath(const uint8_t* data, size_t size);

class QEN_Camera : public QEN_Object {
 public:
  QEN_Camera();
  ~QEN_Camera() override;
  QEN_Camera(const QEN_Camera&) = delete;
  QEN_Camera& operator=(const QEN_Camera&) = delete;

  // Stores name and renderer; an aspect of 0 becomes the back buffer's
  // width / height. Then the script's Init.
  bool Init(const QEN_String& name, Render* render);
  void Move() override;
  void Draw() override {}
  QEN_ScriptContext* GetScriptContext() override { return script_.GetScriptContext(); }
  virtual void Start() { script_.Start(); }

  void UpdateView();
  void UpdateProjection();
  void Update() {
    UpdateView();
    UpdateProjection();
  }
  void SetViewMatrix(const Matrix& m);
  void SetProjectionMatrix(const Matrix& m);
  // This frame is seen from `from` towards `at` instead (the debug orbit
  // view): eye, target and the camera's own matrix stay, and the next
  // UpdateView brings the camera's own view back.
  void ShowViewFrom(const Vec3& from, const Vec3& at);
  const Matrix& GetViewMatrix() const { return view_; }
  const Matrix& GetProjectionMatrix() const { return projection_; }

  // Left, right, bottom, top, near, far of view × projection, normalised.
  void GetFrustumPlanes(Plane planes[6]) const;
  // Near (left top, right top, right bottom, left bottom), then far alike.
  void GetFrustumCorners(Vec3 corners[8]) const;
  // 0 outside, 1 inside, 2 crossing.
  int SphereInFrustum(const Vec3& centre, float radius) const;
  int BoxInFrustum(const Vec3 corners[8]) const;

  // Paths belong to the camera. The first one loaded becomes current and
  // places the camera at its first frame, keeping the camera's own planes.
  QEN_CameraPath* LoadPath(const QEN_String& folder, const QEN_String& name);
  QEN_CameraPath* AddPath(std::unique_ptr<QEN_CameraPath> path);
  void SetPath(QEN_CameraPath* path);
  void SetPathFrame(float frame);
  QEN_CameraPath* GetPath() const { return path_; }
  size_t PathCount() const { return paths_.size(); }
  QEN_CameraPath* PathAt(size_t i) const { return paths_[i].get(); }

  Render* GetRender() const { return render_; }
  const QEN_String& GetName() const { return name_; }
  SceneScriptService& ScriptService() { return script_; }
  // The renderer's current camera record; the scene hands it over each frame.
  CameraView* View() { return &view_record_; }
  // Called when the camera goes, so the scene holding it as its camera forgets it.
  void* owner_scene = nullptr;
  void (*owner_forget)(void* scene, QEN_Camera* camera) = nullptr;

  float aspect = 0.0f;
  float fov = 0.78f;
  float near_plane = 1.0f;
  float far_plane = 1000000.0f;
  uint8_t orthographic = 0;
  uint8_t right_handed = 1;
  uint8_t auto_view = 1;
  uint8_t auto_projection = 1;
  uint8_t stop = 0;
  Vec3 eye{0, 0, 1000};
  Vec3 target{0, 0, 0};
  Vec3 up{0, 0, 1};
  Vec3 angles{0, 0, 0};
  // The back buffer the projections are sized by, taken at Init.
  float back_width = 0.0f, back_height = 0.0f;

 private:
  Render* render_ = nullptr;
  QEN_String name_;
  QEN_CameraPath* path_ = nullptr;
  std::vector<std::unique_ptr<QEN_CameraPath>> paths_;
  SceneScriptService script_;
  CameraView view_record_;
  // The frame's view, and the camera's own (looked at, or set by hand).
  Matrix view_ = Matrix::Identity();
  Matrix own_view_ = Matrix::Identity();
  Matrix projection_ = Matrix::Identity();
};
