// The camera's matrices, frustum tests and paths.
#include "scene3d/camera.h"

#include "foundation/core/handle_table.h"

#include <algorithm>
#include <cmath>

#include "foundation/files/file.h"
#include "foundation/files/file_system.h"
#include "render/render.h"
#include "scene3d/model_file_cursor.h"
#include "script/runtime/qen_script_object.h"

namespace {

Vec3 Lerp3(const Vec3& a, const Vec3& b, float s) {
  return Vec3(a.x + (b.x - a.x) * s, a.y + (b.y - a.y) * s, a.z + (b.z - a.z) * s);
}

Vec3 ReadVec3(ModelFileCursor& in) {
  const float x = in.Float(), y = in.Float(), z = in.Float();
  return Vec3(x, y, z);
}

float PlaneDistance(const Plane& p, const Vec3& v) { return p.normal.Dot(v) + p.d; }

// The point where three planes meet (the origin when two are parallel).
Vec3 MeetPoint(const Plane& a, const Plane& b, const Plane& c) {
  Vec3 bc, ca, ab;
  Vec3::Cross(&bc, b.normal, c.normal);
  Vec3::Cross(&ca, c.normal, a.normal);
  Vec3::Cross(&ab, a.normal, b.normal);
  const float det = a.normal.Dot(bc);
  if (det == 0.0f) return Vec3(0, 0, 0);
  const float k = -1.0f / det;
  return Vec3((a.d * bc.x + b.d * ca.x + c.d * ab.x) * k, (a.d * bc.y + b.d * ca.y + c.d * ab.y) * k,
              (a.d * bc.z + b.d * ca.z + c.d * ab.z) * k);
}

}  // namespace

std::unique_ptr<QEN_CameraPath> ReadCameraPath(const uint8_t* data, size_t size) {
  ModelFileCursor in(data, size);
  const int32_t zero = in.Int();
  const int32_t version = in.Int();
  if (!in.ok() || zero != 0 || version != kCameraPathVersion) return nullptr;
  auto path = std::make_unique<QEN_CameraPath>();
  const int32_t first = in.Int(), last = in.Int();
  path->name = in.Text();
  path->has_targets = in.Int() == 1 ? 1 : 0;
  const size_t key_bytes = path->has_targets ? 44 : 32;
  // Three floats follow the count before the keys.
  const int32_t count = in.Int();
  path->fov = in.Float();
  in.Float();  // near and far on file are replaced by the engine's own
  in.Float();
  if (!in.ok() || first < 0 || last < first || count < 0 || static_cast<size_t>(count) > in.left() / key_bytes)
    return nullptr;
  // Every frame of the range needs its key.
  if (static_cast<int64_t>(count) < static_cast<int64_t>(last) - first + 1) return nullptr;
  path->first_frame = static_cast<uint32_t>(first);
  path->last_frame = static_cast<uint32_t>(last);
  path->keys.resize(static_cast<size_t>(count));
  for (CameraPathKey& key : path->keys) {
    key.frame = in.Int();
    key.eye = ReadVec3(in);
    key.rotation.x = in.Float();
    key.rotation.y = in.Float();
    key.rotation.z = in.Float();
    key.rotation.w = in.Float();
    if (path->has_targets) key.target = ReadVec3(in);
  }
  if (!in.ok()) return nullptr;
  return path;
}

QEN_Camera::QEN_Camera() : QEN_Object(kCameraTypeMask) {}

QEN_Camera::~QEN_Camera() {
  if (render_ && render_->Context().camera == &view_record_) render_->SetCamera(nullptr);
  // Scripts may hold a path's handle: it must not outlive the path.
  for (const auto& p : paths_)
    if (EngineHandle h = HandleOf(p.get())) HandleUnregister(h);
  paths_.clear();
  path_ = nullptr;
  if (QEN_ScriptObject* script = script_.script) {
    script_.Final();
    // The context goes before the class it runs.
    script_.Attach(nullptr, nullptr);
    QEN_ScriptObject::ReleaseResource(script);
  }
  if (owner_forget) owner_forget(owner_scene, this);
}

bool QEN_Camera::Init(const QEN_String& name, Render* render) {
  name_ = name;
  render_ = render;
  if (render) {
    back_width = static_cast<float>(render->Screen().width);
    back_height = static_cast<float>(render->Screen().height);
  }
  if (aspect == 0.0f && back_height != 0.0f) aspect = back_width / back_height;
  script_.Init();
  return true;
}

void QEN_Camera::Move() {
  if (!stop) script_.Move();
  Update();
}

void QEN_Camera::UpdateView() {
  if (auto_view) Matrix::SetLookAt(eye, target, up, &own_view_, right_handed != 0);
  view_ = own_view_;
  view_record_.view = view_;
  view_record_.eye = eye;
  view_record_.target = target;
  if (render_) render_->SetViewMatrix(view_, true);
}

void QEN_Camera::ShowViewFrom(const Vec3& from, const Vec3& at) {
  Matrix::SetLookAt(from, at, up, &view_, right_handed != 0);
  view_record_.view = view_;
  view_record_.eye = from;
  view_record_.target = at;
  if (render_) render_->SetViewMatrix(view_, true);
}

void QEN_Camera::UpdateProjection() {
  if (auto_projection) {
    if (orthographic)
      Matrix::SetOrtho(back_width * aspect, back_height * aspect, near_plane, far_plane, &projection_,
                       right_handed != 0);
    else
      Matrix::SetPerspective(fov, aspect, near_plane, far_plane, &projection_, right_handed != 0);
  }
  if (render_) render_->SetProjectionMatrix(projection_, true, orthographic != 0);
}

void QEN_Camera::SetViewMatrix(const Matrix& m) {
  auto_view = 0;
  own_view_ = view_ = m;
}

void QEN_Camera::SetProjectionMatrix(const Matrix& m) {
  auto_projection = 0;
  projection_ = m;
}

void QEN_Camera::GetFrustumPlanes(Plane planes[6]) const {
  Matrix m;
  Matrix::Multiply(&m, view_, projection_);
  auto column = [&](int j, float out[4]) {
    for (int i = 0; i < 4; ++i) out[i] = m.m[i][j];
  };
  float c[4][4];
  for (int j = 0; j < 4; ++j) column(j, c[j]);
  for (int p = 0; p < 6; ++p) {
    const float sign = (p % 2) ? -1.0f : 1.0f;
    const float* other = c[p / 2];
    float v[4];
    for (int i = 0; i < 4; ++i) v[i] = c[3][i] + sign * other[i];
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    const float k = length > 0.0f ? 1.0f / length : 0.0f;
    planes[p] = Plane(v[0] * k, v[1] * k, v[2] * k, v[3] * k);
  }
}

void QEN_Camera::GetFrustumCorners(Vec3 corners[8]) const {
  Plane p[6];
  GetFrustumPlanes(p);
  enum { kLeft, kRight, kBottom, kTop, kNear, kFar };
  const int sides[4][2] = {{kLeft, kTop}, {kRight, kTop}, {kRight, kBottom}, {kLeft, kBottom}};
  for (int i = 0; i < 4; ++i) {
    corners[i] = MeetPoint(p[kNear], p[sides[i][0]], p[sides[i][1]]);
    corners[i + 4] = MeetPoint(p[kFar], p[sides[i][0]], p[sides[i][1]]);
  }
}

int QEN_Camera::SphereInFrustum(const Vec3& centre, float radius) const {
  Plane planes[6];
  GetFrustumPlanes(planes);
  for (const Plane& p : planes) {
    const float d = PlaneDistance(p, centre);
    if (d < -radius) return 0;
    if (std::fabs(d) < radius) return 2;
  }
  return 1;
}

int QEN_Camera::BoxInFrustum(const Vec3 corners[8]) const {
  Plane planes[6];
  GetFrustumPlanes(planes);
  bool all_inside = true;
  for (const Plane& p : planes) {
    int behind = 0;
    for (int i = 0; i < 8; ++i)
      if (PlaneDistance(p, corners[i]) < 0.0f) ++behind;
    if (behind == 8) return 0;
    if (behind) all_inside = false;
  }
  return all_inside ? 1 : 2;
}

QEN_CameraPath* QEN_Camera::LoadPath(const QEN_String& folder, const QEN_String& name) {
  File* file = FileSystemOpen(folder, name);
  if (!file) return nullptr;
  std::vector<uint8_t> image;
  const bool read = ReadModelFile(file, &image);
  FileSystemClose(file);
  if (!read) return nullptr;
  return AddPath(ReadCameraPath(image.data(), image.size()));
}

QEN_CameraPath* QEN_Camera::AddPath(std::unique_ptr<QEN_CameraPath> path) {
  if (!path) return nullptr;
  QEN_CameraPath* added = path.get();
  paths_.push_back(std::move(path));
  if (!path_) {
    path_ = added;
    SetPathFrame(static_cast<float>(added->first_frame));
  }
  return added;
}

void QEN_Camera::SetPath(QEN_CameraPath* path) {
  path_ = path;
  if (!path) return;
  fov = path->fov;
  near_plane = path->near_plane;
  far_plane = path->far_plane;
}

void QEN_Camera::SetPathFrame(float frame) {
  const QEN_CameraPath* path = path_;
  if (!path || path->keys.empty()) return;
  const float first = static_cast<float>(path->first_frame), last = static_cast<float>(path->last_frame);
  float t = std::min(frame, last);
  // Below the first frame (or not a number) sits on the first key.
  if (!(t >= first)) t = first;
  const float whole = std::trunc(t);
  const float s = t - whole;
  const uint32_t k0 = static_cast<uint32_t>(whole);
  const size_t i0 = k0 - path->first_frame;
  const size_t i1 = std::min(k0 + 1, path->last_frame) - path->first_frame;
  // Frames past 2^24 lose their units as floats; never index beyond the keys.
  if (k0 < path->first_frame || i0 >= path->keys.size() || i1 >= path->keys.size()) return;
  const CameraPathKey& a = path->keys[i0];
  const CameraPathKey& b = path->keys[i1];
  Quaternion rotation;
  Quaternion::Slerp(&rotation, s, a.rotation, b.rotation);
  if (path->has_targets) target = Lerp3(a.target, b.target, s);
  eye = Lerp3(a.eye, b.eye, s);
  Matrix turn;
  Matrix::FromQuaternion(rotation, &turn);
  turn.TransformNormal(&up, Vec3(0, 1, 0));
  UpdateView();
  UpdateProjection();
}
