// SceneObj methods that play an object's kinematics through its manager: the
// current entry with or without a blend, its mode, time and speed, one manual
// step and the questions scripts poll. Without a manager they answer as if
// nothing played.
#include "api/scene3d/sceneobj_natives.h"
#include "scene3d/kin_manager.h"
#include "scene3d/qen_kinematic.h"
#include "scene3d/qen_scene_obj.h"
#include "script/runtime/script_types.h"

namespace sceneobj {
namespace playback {
namespace {

using native_args::Float;
using native_args::Int;
using native_args::ReturnFloat;
using native_args::ReturnInt;

KinManager* Manager(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  return o ? o->kin_manager_ : nullptr;
}

// The blend target while a blend runs, else the current entry.
KinEntry* Playing(KinManager* m) {
  if (!m) return nullptr;
  return m->GetBlendTarget() ? m->GetBlendTarget() : m->GetCurrent();
}

// An entry's place in the list now; earlier removals move it down.
int32_t PlaceOf(KinManager* m, KinEntry* entry) {
  for (uint32_t i = 0; m && entry && i < m->GetCount(); ++i)
    if (m->GetEntry(i) == entry) return static_cast<int32_t>(i);
  return -1;
}

bool IsPlaying(KinManager* m, int32_t kin, int32_t mode) {
  if (mode & KINMODE_RESET) return false;
  KinEntry* e = Playing(m);
  return e && PlaceOf(m, e) == kin && e->mode == mode;
}

Result SetKin(Args* a, Context* c) {
  KinManager* m = Manager(a, c);
  const int32_t kin = Int(a, 1), mode = Int(a, 2);
  if (m && !IsPlaying(m, kin, mode)) m->SetKin(kin, mode, false, -1.0f);
  return nullptr;
}

Result BlendKin(Args* a, Context* c) {
  KinManager* m = Manager(a, c);
  if (!m) return nullptr;
  const int32_t kin = Int(a, 1), mode = Int(a, 2);
  const float time = native_args::Value(a, 3) ? Float(a, 3) : -1.0f;
  if (!(mode & KINMODE_RESET)) {
    KinEntry* e = Playing(m);
    if (e && PlaceOf(m, e) == kin) {
      if (e->mode == mode) return nullptr;
      if (m->GetCurrent() && m->GetCurrent()->frame == time) return nullptr;
    }
  }
  m->SetKin(kin, mode, true, time);
  m->Move();
  return nullptr;
}

Result UpdateKin(Args* a, Context* c) {
  if (KinManager* m = Manager(a, c)) m->Move();
  return nullptr;
}

Result GetKin(Args* a, Context* c) {
  KinManager* m = Manager(a, c);
  return ReturnInt(c, PlaceOf(m, Playing(m)));
}

Result GetNumKinematics(Args* a, Context* c) {
  KinManager* m = Manager(a, c);
  return ReturnInt(c, m ? static_cast<int32_t>(m->GetCount()) : 0);
}

Result SetKinMode(Args* a, Context* c) {
  if (KinEntry* e = Playing(Manager(a, c))) e->mode = Int(a, 1);
  return nullptr;
}

Result GetKinMode(Args* a, Context* c) {
  KinEntry* e = Playing(Manager(a, c));
  return ReturnInt(c, e ? e->mode : -1);
}

// A float answer although the row says int: scripts read fractions of frames.
Result GetKinTime(Args* a, Context* c) {
  KinManager* m = Manager(a, c);
  KinEntry* e = m ? m->GetCurrent() : nullptr;
  return ReturnFloat(c, e ? e->frame : 0.0f);
}

Result SetKinTime(Args* a, Context* c) {
  KinManager* m = Manager(a, c);
  if (KinEntry* e = m ? m->GetCurrent() : nullptr) {
    e->frame = Float(a, 1);
    e->ended = 0;
  }
  return nullptr;
}

// The kinematic of entry `kin` when one is named and not negative, else the
// current entry's.
QEN_Kinematic* FramesOf(Args* a, Context* c) {
  KinManager* m = Manager(a, c);
  if (!m) return nullptr;
  KinEntry* e = nullptr;
  if (native_args::Value(a, 1) && Int(a, 1) >= 0)
    e = m->GetEntry(static_cast<uint32_t>(Int(a, 1)));
  else
    e = m->GetCurrent();
  return e ? e->kinematic : nullptr;
}

Result GetKinTimeStart(Args* a, Context* c) {
  QEN_Kinematic* k = FramesOf(a, c);
  return ReturnInt(c, k ? static_cast<int32_t>(k->firstFrame) : 0);
}

Result GetKinTimeEnd(Args* a, Context* c) {
  QEN_Kinematic* k = FramesOf(a, c);
  return ReturnInt(c, k ? static_cast<int32_t>(k->lastFrame) : 0);
}

// The kinematic is shared: every object playing it loops from there.
Result SetKinLoopStart(Args* a, Context* c) {
  KinManager* m = Manager(a, c);
  const int32_t kin = Int(a, 1);
  KinEntry* e = m && kin >= 0 ? m->GetEntry(static_cast<uint32_t>(kin)) : nullptr;
  if (e && e->kinematic) e->kinematic->loopStart = static_cast<uint32_t>(Int(a, 2));
  return nullptr;
}

Result SetKinSpeed(Args* a, Context* c) {
  if (KinManager* m = Manager(a, c)) m->speed_ = Float(a, 1);
  return nullptr;
}

Result GetKinSpeed(Args* a, Context* c) {
  KinManager* m = Manager(a, c);
  return ReturnFloat(c, m ? m->speed_ : 0.0f);
}

Result SetBlendSpeed(Args* a, Context* c) {
  if (KinManager* m = Manager(a, c)) m->blend_speed_ = Float(a, 1);
  return nullptr;
}

Result IsKinTimeEnd(Args* a, Context* c) {
  KinManager* m = Manager(a, c);
  KinEntry* e = m ? m->GetCurrent() : nullptr;
  return ReturnInt(c, e ? (e->ended ? 1 : 0) : 1);
}

Result IsBlendSkin(Args* a, Context* c) {
  KinManager* m = Manager(a, c);
  return ReturnInt(c, m && m->GetBlendTarget() ? PlaceOf(m, m->GetCurrent()) : -1);
}

constexpr int32_t V = TYPE_VOID, I = TYPE_INT, F = TYPE_FLOAT;

const native_args::NativeRow kPlaybackMethods[] = {
    {"SetKin", SetKin, 3, 3, V},
    {"BlendKin", BlendKin, 3, 4, V},
    {"UpdateKin", UpdateKin, 1, 1, V},
    {"GetKin", GetKin, 1, 1, I},
    {"GetNumKinematics", GetNumKinematics, 1, 1, I},
    {"SetKinMode", SetKinMode, 2, 2, V},
    {"GetKinMode", GetKinMode, 1, 1, I},
    {"GetKinTime", GetKinTime, 1, 1, I},
    {"SetKinTime", SetKinTime, 2, 2, V},
    {"GetKinTimeStart", GetKinTimeStart, 1, 2, I},
    {"GetKinTimeEnd", GetKinTimeEnd, 1, 2, I},
    {"SetKinLoopStart", SetKinLoopStart, 3, 3, V},
    {"SetKinSpeed", SetKinSpeed, 2, 2, V},
    {"GetKinSpeed", GetKinSpeed, 1, 1, F},
    {"SetBlendSpeed", SetBlendSpeed, 2, 2, V},
    {"IsKinTimeEnd", IsKinTimeEnd, 1, 1, I},
    {"IsBlendSkin", IsBlendSkin, 1, 1, I},
};
static_assert(sizeof(kPlaybackMethods) / sizeof(kPlaybackMethods[0]) == 17);

}  // namespace
}  // namespace playback

std::span<const native_args::NativeRow> PlaybackMethods() { return playback::kPlaybackMethods; }

}  // namespace sceneobj
