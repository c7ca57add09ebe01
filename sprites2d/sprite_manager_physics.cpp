// The manager's physics side: world properties, static edge chains, joints
// built from a script list, joint properties, and the callbacks that route
// Box2D's log and debug lines to the engine.
#include <box2d/b2_world.h>

#include <cmath>
#include <string>

#include "foundation/core/log.h"
#include "foundation/maths/vector.h"
#include "render/render.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_list_helpers.h"
#include "sprites2d/phy2d_body.h"
#include "sprites2d/phy2d_joint.h"
#include "sprites2d/sprite_host.h"
#include "sprites2d/sprite_manager.h"

namespace {

bool IsTwoNumbers(const QEN_ScriptValue* v) {
  if (!v || !v->IsList()) return false;
  QEN_ScriptList* l = v->GetList();
  return l && l->GetCount() == 2 && l->GetValue(0) && l->GetValue(0)->IsNumber() && l->GetValue(1) &&
         l->GetValue(1)->IsNumber();
}

bool IsJointBoolId(int32_t id) {
  return id == SPRITE_PHYSICS_JOINT_REVOLUTE_LIMIT_ENABLED || id == SPRITE_PHYSICS_JOINT_REVOLUTE_MOTOR_ENABLED ||
         id == SPRITE_PHYSICS_JOINT_PRISMATIC_LIMIT_ENABLED || id == SPRITE_PHYSICS_JOINT_PRISMATIC_MOTOR_ENABLED ||
         id == SPRITE_PHYSICS_JOINT_WHEEL_MOTOR_ENABLED;
}

constexpr int32_t kLastJointId = 32;

// What each joint type reads from its list, item by item.
enum JointItem : char { kSprite = 's', kPoint = 'p', kNumber = 'f', kCollide = 'c', kJoint = 'j', kSkip = '-' };
const char* JointLayout(int32_t type) {
  switch (type) {
    case SPRITE_PHYSICS_JOINT_TYPE_DISTANCE: return "sspp c";
    case SPRITE_PHYSICS_JOINT_TYPE_REVOLUTE: return "ssp c";
    case SPRITE_PHYSICS_JOINT_TYPE_PRISMATIC: return "sspp c";
    case SPRITE_PHYSICS_JOINT_TYPE_PULLEY: return "sspppp f c";
    case SPRITE_PHYSICS_JOINT_TYPE_GEAR: return "jj f";
    case SPRITE_PHYSICS_JOINT_TYPE_MOUSE: return "p fff";
    case SPRITE_PHYSICS_JOINT_TYPE_WHEEL: return "sspp c";
    case SPRITE_PHYSICS_JOINT_TYPE_WELD: return "ss-p c";
    case SPRITE_PHYSICS_JOINT_TYPE_ROPE: return "sspp f c";
    case SPRITE_PHYSICS_JOINT_TYPE_FRICTION: return "sp c";
    default: return nullptr;
  }
}

// The arguments of one joint, checked against its layout before anything is
// made: a short list, a sprite without a physics body or a joint handle that
// resolves to nothing refuses the whole list; Box2D would otherwise be handed
// null bodies.
struct JointArguments {
  Phy2DBody* bodies[2] = {nullptr, nullptr};
  Phy2DJoint* joints[2] = {nullptr, nullptr};
  float points[4][2] = {};
  float numbers[3] = {};
  bool collide = false;

  bool Read(const char* layout, const QEN_ScriptList& list) {
    int body = 0, joint = 0, point = 0, number = 0;
    uint32_t item = 0;
    for (const char* c = layout; *c; ++c) {
      if (*c == ' ') continue;
      const QEN_ScriptValue* v = list.GetValue(item);
      if (item >= list.GetCount() || (!v && *c != kSkip)) return false;
      ++item;
      switch (*c) {
        case kSprite: {
          auto* s = static_cast<Sprite*>(HandleLookup(v->GetPointerHandle(), kSpriteTypeMask));
          Phy2DBody* b = s && s->dynamics ? s->dynamics->PhysicsBody() : nullptr;
          if (!b) return false;
          bodies[body++] = b;
          break;
        }
        case kJoint: {
          auto* j = static_cast<Phy2DJoint*>(HandleLookup(v->GetPointerHandle(), kSpriteJointTypeMask));
          if (!j) return false;
          joints[joint++] = j;
          break;
        }
        case kPoint:
          // A value that is no point is reported and leaves (0, 0).
          ConvertValueToVector(*v, &points[point][0], &points[point][1]);
          ++point;
          break;
        case kNumber: numbers[number++] = v->GetFloat(); break;
        case kCollide: collide = v->GetBool(); break;
        default: break;
      }
    }
    return true;
  }
};

}  // namespace

bool ConvertValueToVector(const QEN_ScriptValue& value, float* x, float* y) {
  if (!IsTwoNumbers(&value)) {
    SpriteHost_Get()->ConsoleError("ConvertValueToVector wrong param number");
    return false;
  }
  *x = value.GetList()->GetValue(0)->GetFloat();
  *y = value.GetList()->GetValue(1)->GetFloat();
  return true;
}

bool SpriteManager::SetPhysicsProperty(int32_t id, const QEN_ScriptValue& v) {
  Phy2DScene* scene = physics_.MainScene();
  switch (id) {
    case SPRITEMANAGER_PHYSICS_GRAVITY: {
      float g[2] = {0.0f, 0.0f};
      if (scene && scene->World()) {
        b2Vec2 now = scene->World()->GetGravity();
        g[0] = now.x / scene->Scale();
        g[1] = now.y / scene->Scale();
      }
      // A value that is no point keeps the old gravity.
      if (ConvertValueToVector(v, &g[0], &g[1]) && scene) scene->SetGravity(g[0], g[1]);
      return true;
    }
    case SPRITEMANAGER_PHYSICS_SCALE:
      if (scene) scene->SetScale(v.GetFloat());
      return true;
    case SPRITEMANAGER_PHYSICS_STOP: physics_.SetStop(v.GetBool()); return true;
    case SPRITEMANAGER_PHYSICS_FPS: physics_.SetStepDivider(v.GetFloat()); return true;
    case SPRITEMANAGER_PHYSICS_DEBUG_RENDER_SCALE:
      if (physics_.DebugDraw()) physics_.DebugDraw()->SetRenderScale(v.GetFloat());
      return true;
    case SPRITEMANAGER_PHYSICS_DEBUG_RENDER_MODE3D:
      debug_3d = v.GetBool();
      physics_.SetDebugDraw(debug_3d ? Phy2D_DrawDebugLine3D : Phy2D_DrawDebugLine);
      return true;
    default: return false;
  }
}

bool SpriteManager::GetPhysicsProperty(int32_t id, QEN_ScriptValue& r) {
  Phy2DScene* scene = physics_.MainScene();
  switch (id) {
    case SPRITEMANAGER_PHYSICS_GRAVITY: {
      b2Vec2 g(0.0f, 0.0f);
      if (scene && scene->World()) g = scene->World()->GetGravity();
      QEN_ScriptList* list = ScriptList_MakeValue(&r);
      if (list) ScriptList_AddFloat2(g.x, g.y, list, r.GetContext());
      return true;
    }
    case SPRITEMANAGER_PHYSICS_SCALE: r.SetFloat(scene ? scene->Scale() : 1.0f); return true;
    case SPRITEMANAGER_PHYSICS_STOP: r.SetBool(physics_.Stopped() ? 1 : 0); return true;
    case SPRITEMANAGER_PHYSICS_FPS: r.SetFloat(physics_.StepDivider()); return true;
    case SPRITEMANAGER_PHYSICS_DEBUG_RENDER_SCALE:
      r.SetFloat(physics_.DebugDraw() ? physics_.DebugDraw()->RenderScale() : 1.0f);
      return true;
    case SPRITEMANAGER_PHYSICS_DEBUG_RENDER_MODE3D: r.SetBool(debug_3d ? 1 : 0); return true;
    default: return false;
  }
}

bool SpriteManager::AddPhysicsEdges(const QEN_ScriptList& points, const QEN_ScriptList* options) {
  Phy2DScene* scene = physics_.MainScene();
  if (points.GetCount() == 0 || !scene) return false;
  std::vector<Vec2> chain(points.GetCount(), Vec2(0.0f, 0.0f));
  for (uint32_t i = 0; i < points.GetCount(); ++i) {
    const QEN_ScriptValue* p = points.GetValue(i);
    if (IsTwoNumbers(p)) chain[i] = Vec2(p->GetList()->GetValue(0)->GetFloat(), p->GetList()->GetValue(1)->GetFloat());
  }
  Phy2DBody* body = scene->CreateEdgeBody(chain.data(), static_cast<int>(chain.size()), 0);
  if (!body) return false;
  body->SetCollisionMask(0xFFFF);
  body->SetCollisionCategory(0xFFFF);
  edge_bodies_.push_back(body);
  // An odd list leaves its last id without a value: that id is ignored.
  for (uint32_t i = 0; options && i + 1 < options->GetCount(); i += 2) {
    float value = options->GetFloat(i + 1);
    switch (options->GetInt(i)) {
      case 3: body->SetDensity(value); break;
      case 18: body->SetRestitution(value); break;
      case 19: body->SetFriction(value); break;
      default: break;
    }
  }
  return true;
}

Phy2DJoint* SpriteManager::AddPhysicsJoint(int32_t type, const QEN_ScriptList& arguments) {
  Phy2DScene* scene = physics_.MainScene();
  const char* layout = JointLayout(type);
  JointArguments a;
  Phy2DJoint* joint = nullptr;
  if (scene && layout && a.Read(layout, arguments)) {
    Phy2DBody* A = a.bodies[0];
    Phy2DBody* B = a.bodies[1];
    const auto& p = a.points;
    switch (type) {
      case SPRITE_PHYSICS_JOINT_TYPE_DISTANCE:
        joint = scene->CreateDistanceJoint(A, B, p[0][0], p[0][1], p[1][0], p[1][1], a.collide);
        break;
      case SPRITE_PHYSICS_JOINT_TYPE_REVOLUTE:
        joint = scene->CreateRevoluteJoint(A, B, p[0][0], p[0][1], a.collide);
        break;
      case SPRITE_PHYSICS_JOINT_TYPE_PRISMATIC:
        joint = scene->CreatePrismaticJoint(A, B, p[0][0], p[0][1], p[1][0], p[1][1], a.collide);
        break;
      case SPRITE_PHYSICS_JOINT_TYPE_PULLEY:
        joint = scene->CreatePulleyJoint(A, B, p[0][0], p[0][1], p[1][0], p[1][1], p[2][0], p[2][1], p[3][0], p[3][1],
                                         a.numbers[0], a.collide);
        break;
      case SPRITE_PHYSICS_JOINT_TYPE_GEAR:
        joint = scene->CreateGearJoint(a.joints[0], a.joints[1], a.numbers[0]);
        break;
      case SPRITE_PHYSICS_JOINT_TYPE_MOUSE:
        joint = scene->CreateMouseJoint(p[0][0], p[0][1], a.numbers[0], a.numbers[1], a.numbers[2]);
        break;
      case SPRITE_PHYSICS_JOINT_TYPE_WHEEL:
        joint = scene->CreateWheelJoint(A, B, p[0][0], p[0][1], p[1][0], p[1][1], a.collide);
        break;
      case SPRITE_PHYSICS_JOINT_TYPE_WELD: joint = scene->CreateWeldJoint(A, B, p[0][0], p[0][1], a.collide); break;
      case SPRITE_PHYSICS_JOINT_TYPE_ROPE:
        joint = scene->CreateRopeJoint(A, B, p[0][0], p[0][1], p[1][0], p[1][1], a.numbers[0], a.collide);
        break;
      case SPRITE_PHYSICS_JOINT_TYPE_FRICTION:
        joint = scene->CreateFrictionJoint(A, p[0][0], p[0][1], a.collide);
        break;
      default: break;
    }
  }
  if (!joint) {
    Log("AddPhysicsJoint wrong type");
    return nullptr;
  }
  HandleRegister(joint, kSpriteJointTypeMask);
  return joint;
}

void SpriteManager::RemovePhysicsJoint(Phy2DJoint* joint) {
  Phy2DScene* scene = physics_.MainScene();
  if (joint && scene) scene->DeleteJoint(joint);
}

void SpriteManager::SetPhysicsJointProperty(Phy2DJoint* joint, int32_t id, const QEN_ScriptValue& value) {
  if (!joint || id < 0 || id > kLastJointId) return;
  if (IsJointBoolId(id)) {
    uint8_t on = value.GetBool() ? 1 : 0;
    joint->SetParam(id, &on);
  } else if (id == SPRITE_PHYSICS_JOINT_MOUSE_TARGET) {
    float xy[2] = {0.0f, 0.0f};
    if (ConvertValueToVector(value, &xy[0], &xy[1])) joint->SetParam(id, xy);
  } else {
    float f = value.GetFloat();
    joint->SetParam(id, &f);
  }
}

void SpriteManager::GetPhysicsJointProperty(Phy2DJoint* joint, int32_t id, QEN_ScriptValue& result) {
  if (!joint || id < 0 || id > kLastJointId) {
    result.SetInt(0);
    return;
  }
  if (IsJointBoolId(id)) {
    uint8_t on = 0;
    joint->GetParam(id, &on);
    result.SetBool(on);
  } else if (id == SPRITE_PHYSICS_JOINT_MOUSE_TARGET) {
    float xy[2] = {0.0f, 0.0f};
    joint->GetParam(id, xy);
    QEN_ScriptList* list = ScriptList_MakeValue(&result);
    if (list) ScriptList_AddFloat2(xy[0], xy[1], list, result.GetContext());
  } else {
    float f = 0.0f;
    joint->GetParam(id, &f);
    result.SetFloat(f);
  }
}

// ---- Callbacks ----

void Phy2D_LogToEngine(const char* text) {
  std::string line;
  for (const char* c = text; c && *c; ++c)
    if (*c != '\n') line += *c;
  Log("%s", line.c_str());
}

namespace {

uint32_t DebugColour(const float* rgb) {
  auto channel = [](float v) { return static_cast<uint32_t>(v * 255.0f) & 0xFFu; };
  return 0xFF000000u | channel(rgb[0]) << 16 | channel(rgb[1]) << 8 | channel(rgb[2]);
}

}  // namespace

void Phy2D_DrawDebugLine(float x1, float y1, float x2, float y2, const float* rgb) {
  if (Render* render = Render::Current()) render->Draw().Line(x1, y1, x2, y2, DebugColour(rgb));
}

void Phy2D_DrawDebugLine3D(float x1, float y1, float x2, float y2, const float* rgb) {
  Render* render = Render::Current();
  float ax, ay, bx, by;
  if (!render || !SpriteHost_Get()->ProjectToScreen(x1, 0.0f, -y1, &ax, &ay) ||
      !SpriteHost_Get()->ProjectToScreen(x2, 0.0f, -y2, &bx, &by))
    return;
  render->Draw().Line(ax, ay, bx, by, DebugColour(rgb));
}
