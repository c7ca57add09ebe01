// Scene records made into typed objects: the record's script is compiled, the
// native class it extends picks what is built, and the object is placed,
// given its script and registered here so the loader has nothing to finish.
#include <cfloat>
#include <cmath>
#include <memory>
#include <string>

#include "foundation/core/log.h"
#include "foundation/maths/bounding_box.h"
#include "render/qen_material.h"
#include "scene3d/model_file_cursor.h"
#include "scene3d/particle_manager.h"
#include "scene3d/phy3d.h"
#include "scene3d/qen_scene_light.h"
#include "scene3d/qen_scene_obj.h"
#include "scene3d/scene.h"
#include "scene3d/scene_actor.h"
#include "scene3d/scene_host.h"
#include "scene3d/scene_light.h"
#include "scene3d/scene_particle_system.h"
#include "scene3d/scene_process.h"
#include "scene3d/scene_reference.h"
#include "scene3d/scene_sprite3d.h"
#include "scene3d/scene_water.h"
#include "script/runtime/native_library.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_list_helpers.h"

namespace {

enum RecordClass : int32_t {
  RECORD_LIGHT = 2,
  RECORD_PARTICLESYSTEM = 3,
  RECORD_PHYACTOR = 5,
  RECORD_REFERENCE = 6,
  RECORD_SOUND3D = 7,
  RECORD_PROCESS = 8,
  RECORD_ACTOR = 9,
  RECORD_SPRITE3D = 10,
  RECORD_WATER = 11,
  RECORD_SERVICE = 13,
  RECORD_SCENEOBJ = 14,
};

// How many base steps lead from the native class up to the class of that id
// (0: the class itself); -1 when it does not derive from it.
int32_t NativeDistance(const NativeClass* native, int32_t id, int32_t depth = 0) {
  if (!native || depth > 64) return -1;
  if (native->GetClassId() == id) return 0;
  int32_t best = -1;
  for (uint32_t i = 0; i < native->GetBaseCount(); ++i) {
    const int32_t d = NativeDistance(native->GetBase(i), id, depth + 1);
    if (d >= 0 && (best < 0 || d + 1 < best)) best = d + 1;
  }
  return best;
}

// The record's box with the record's scale, about the object's own origin.
void ScaledRecordBox(const SceneRecord& record, Vec3* box_min, Vec3* box_max) {
  *box_min =
      Vec3(record.box_min.x * record.scale.x, record.box_min.y * record.scale.y, record.box_min.z * record.scale.z);
  *box_max =
      Vec3(record.box_max.x * record.scale.x, record.box_max.y * record.scale.y, record.box_max.z * record.scale.z);
}

// A sprite size of -1, -2 or -3 stands for the world box's x, y or z extent.
float SpriteSize(float value, const BoundingBox& world) {
  const float extents[3] = {world.max.x - world.min.x, world.max.y - world.min.y, world.max.z - world.min.z};
  for (int axis = 0; axis < 3; ++axis)
    if (value == -1.0f - static_cast<float>(axis)) return std::fabs(extents[axis]);
  return value;
}

uint8_t ByteOf(int32_t value) { return static_cast<uint8_t>(value & 0xFF); }

}  // namespace

QEN_SceneObj* Scene::CreateObject(const SceneRecord* record) {
  if (record) record->created = nullptr;
  auto* temporary = new QEN_SceneObj(this);
  if (!record || record->script.IsEmpty()) return temporary;
  temporary->name_ = record->name;
  std::vector<QEN_ScriptObject*> list;
  QEN_ScriptObject* script = LoadObjectScript(record->name + QEN_String(".pi"), record->script, temporary, &list, true);
  if (!script) {
    ReportScriptError(QEN_String("Object script error: ") + record->name);
    ReleaseCollected(list);
    return temporary;
  }
  switch (script->GetClassId()) {
    case RECORD_LIGHT: record->created = BuildLight(script, *record, temporary); break;
    case RECORD_PHYACTOR: record->created = BuildPhyActor(script, *record, temporary); break;
    case RECORD_ACTOR: record->created = BuildActor(script, *record, temporary, list); break;
    case RECORD_SPRITE3D: BuildSprite3D(script, *record, temporary); break;
    case RECORD_PARTICLESYSTEM: record->created = BuildParticleSystem(script, *record, temporary); break;
    case RECORD_REFERENCE: record->created = BuildReference(script, *record, temporary); break;
    case RECORD_PROCESS: record->created = BuildProcess(script, *record, temporary); break;
    case RECORD_SCENEOBJ:
      record->created = BuildSceneObj(new QEN_SceneObj(this), script, *record, temporary, list);
      break;
    case RECORD_WATER: record->created = BuildWater(script, *record, temporary); break;
    case RECORD_SERVICE: StartRecordService(script, *record, temporary); break;
    case RECORD_SOUND3D: PlayRecordSound(script, *record); break;
    default: ReleaseCollected(list); return temporary;
  }
  // The temporary's context goes without its script hearing of it.
  temporary->ScriptService().Attach(nullptr, nullptr);
  delete temporary;
  ReleaseCollected(list);
  return nullptr;
}

QEN_SceneObj* Scene::NewObjectFromScript(const QEN_String& name, QEN_ScriptObject* script) {
  if (!script) return nullptr;
  constexpr int32_t kOrder[] = {RECORD_ACTOR,    RECORD_SCENEOBJ,       RECORD_LIGHT,
                                RECORD_PHYACTOR, RECORD_PARTICLESYSTEM, RECORD_REFERENCE};
  // The most derived class wins (a light is a scene object too); classes at
  // the same distance go by the order above.
  int32_t chosen = -1, nearest = -1;
  for (int32_t id : kOrder) {
    const int32_t d = NativeDistance(script->GetNativeBase(), id);
    if (d >= 0 && (nearest < 0 || d < nearest)) chosen = id, nearest = d;
  }
  QEN_SceneObj* object = nullptr;
  if (chosen == RECORD_SCENEOBJ) {
    object = new QEN_SceneObj(this);
    object->SetCollide(true);
    object->collide_flags_ = -1;
    object->suspended_ = 0;
  } else if (chosen == RECORD_LIGHT) {
    object = new SceneLight(this);
  } else if (chosen == kSceneActorClassId) {
    object = new SceneActor(this);
  } else if (chosen == RECORD_PHYACTOR) {
    object = new ScenePhyActor(this);
  } else if (chosen == RECORD_PARTICLESYSTEM) {
    object = new SceneParticleSystem(this);
  } else if (chosen == RECORD_REFERENCE) {
    object = new SceneReference(this);
  } else {
    return nullptr;
  }
  object->name_ = name;
  object->class_id_ = chosen;
  object->bounds_stamp_ = -1;
  object->rotation_ = Quaternion(1, 0, 0, 0);
  object->scale_ = Vec3(1, 1, 1);
  object->world = Matrix::Identity();
  object->dynamic_entry_ = nullptr;
  LoadMeshesAndKinematics(object, script, true, true, true);
  if (auto* physical = dynamic_cast<ScenePhyActor*>(object)) CreatePhysicsActor(physical);
  BindObjectScript(object, script, nullptr);
  return object;
}

void Scene::CreatePhysicsActor(ScenePhyActor* object) {
  Phy3DWorld* world = GetPhysicsWorld();
  if (!world) return;
  QEN_Mesh* mesh = object->GetLodMeshAt(0);
  const Vec3 size(object->box_[7].x - object->box_[0].x, object->box_[7].y - object->box_[0].y,
                  object->box_[7].z - object->box_[0].z);
  object->physics_ = mesh ? world->CreateMeshActor(mesh) : world->CreateBoxActor(size);
  // No body is the normal case here: the object keeps its own pose.
  if (object->physics_) object->physics_->SetTransform(object->world);
}

void Scene::ReleaseCollected(std::vector<QEN_ScriptObject*>& list) {
  // Inline scripts compiled from record text are listed nowhere else.
  for (QEN_ScriptObject* script : list)
    if (!DeleteScriptObject(script)) QEN_ScriptObject::ReleaseResource(script);
  list.clear();
}

void Scene::PlaceFromRecord(QEN_SceneObj* object, const SceneRecord& record) {
  object->name_ = record.name;
  object->position_ = record.position;
  object->rotation_ = record.rotation;
  object->scale_ = record.scale;
  object->world = ScaleRotateTranslate(record.scale, record.rotation, record.position);
  object->SetBBox(record.box_min, record.box_max);
}

// The object runs the compiled script in a context of its own that starts
// from the values the temporary's context got from the record.
void Scene::TakeScript(QEN_SceneObj* object, QEN_SceneObj* temporary, QEN_ScriptObject* script,
                       const SceneRecord& record) {
  BindObjectScript(object, script, nullptr);
  CopyScriptValues(object, temporary, script);
}

void Scene::CopyScriptValues(QEN_SceneObj* object, QEN_SceneObj* temporary, QEN_ScriptObject* script) {
  QEN_ScriptContext* from = temporary->GetScriptContext();
  QEN_ScriptContext* to = object->GetScriptContext();
  if (!from || !to) return;
  const QEN_HashTable& table = script->GetPropertyTable();
  for (uint32_t i = 0; i < table.GetCount(); ++i) {
    const QEN_String& name = table.GetEntryAt(i)->key;
    if (name.CompareNoCase(QEN_String("this")) == 0) continue;
    QEN_ScriptObjectProperty* source = from->FindProperty(name);
    QEN_ScriptObjectProperty* target = to->FindProperty(name);
    if (source && target) target->Assign(*source);
  }
}

void Scene::AddRecordBox(QEN_SceneObj* object, const SceneRecord& record) {
  if (!GetMaster()) AddRecordBoxToBounds(record);
}

QEN_SceneObj* Scene::BuildSceneObj(QEN_SceneObj* object, QEN_ScriptObject* script, const SceneRecord& record,
                                   QEN_SceneObj* temporary, const std::vector<QEN_ScriptObject*>& list) {
  object->name_ = record.name;
  LoadMeshesAndKinematics(object, script, true, true, true);
  object->floor_ = 0;
  object->SetVisible(true);
  object->SetCollide(true);
  object->collide_flags_ = -1;
  object->suspended_ = 0;
  PlaceFromRecord(object, record);
  object->class_id_ = RECORD_SCENEOBJ;
  object->dynamic_entry_ = AddDynamic(object, 0.0f, 0, 1);
  AttachObject(object);
  TakeScript(object, temporary, script, record);
  if (!list.empty()) LoadOBJ_Next(object, record, list.front());
  AddRecordBox(object, record);
  return object;
}

// An actor falls under gravity unless its script says otherwise; its angles
// start as the record's rotation so rebuilding the rotation from them keeps it.
QEN_SceneObj* Scene::BuildActor(QEN_ScriptObject* script, const SceneRecord& record, QEN_SceneObj* temporary,
                                const std::vector<QEN_ScriptObject*>& list) {
  auto* actor = new SceneActor(this);
  actor->name_ = record.name;
  LoadMeshesAndKinematics(actor, script, true, true, true);
  actor->floor_ = 0;
  actor->gravity_ = 1;
  actor->SetVisible(true);
  actor->SetCollide(true);
  actor->collide_flags_ = -1;
  actor->suspended_ = 0;
  PlaceFromRecord(actor, record);
  actor->class_id_ = script->GetClassId();
  if (actor->use_angles_)
    record.rotation.ToEuler(&actor->angles_);
  else
    actor->angles_ = Vec3(0, 0, 0);
  actor->dynamic_entry_ = AddDynamic(actor, 0.0f, 0, 1);
  AttachObject(actor);
  TakeScript(actor, temporary, script, record);
  if (!list.empty()) LoadOBJ_Next(actor, record, list.front());
  actor->gravity_ = ByteOf(script->GetPropertyInt(QEN_String("gravity"), actor->gravity_));
  AddRecordBox(actor, record);
  return actor;
}

// A physics actor keeps the pose its body gives it: no gravity of its own.
QEN_SceneObj* Scene::BuildPhyActor(QEN_ScriptObject* script, const SceneRecord& record, QEN_SceneObj* temporary) {
  auto* actor = new ScenePhyActor(this);
  actor->name_ = record.name;
  LoadMeshesAndKinematics(actor, script, true, true, true);
  actor->class_id_ = RECORD_PHYACTOR;
  actor->floor_ = 0;
  actor->gravity_ = 0;
  actor->floor_tilt_ = 0;
  actor->SetVisible(true);
  actor->SetCollide(true);
  actor->collide_flags_ = -1;
  actor->suspended_ = 0;
  record.rotation.ToEuler(&actor->angles_);
  PlaceFromRecord(actor, record);
  TakeScript(actor, temporary, script, record);
  const float mass = script->GetPropertyFloat(QEN_String("mass"), 0.0f);
  CreatePhysicsActor(actor);
  if (actor->physics_) actor->physics_->SetMass(mass);
  actor->dynamic_entry_ = AddDynamic(actor, 0.0f, 0, 1);
  AttachObject(actor);
  return actor;
}

// A process only runs its script: unseen, untouchable, kept moving by the
// dynamic grid within half its box's width.
QEN_SceneObj* Scene::BuildProcess(QEN_ScriptObject* script, const SceneRecord& record, QEN_SceneObj* temporary) {
  auto* process = new SceneProcess(this);
  process->class_id_ = RECORD_PROCESS;
  process->SetVisible(false);
  process->SetCollide(false);
  process->floor_ = 0;
  process->name_ = record.name;
  process->position_ = record.position;
  process->rotation_ = record.rotation;
  process->scale_ = record.scale;
  TakeScript(process, temporary, script, record);
  Vec3 box_min, box_max;
  ScaledRecordBox(record, &box_min, &box_max);
  process->SetBBox(box_min, box_max);
  process->dynamic_entry_ = AddDynamic(process, (box_max.x - box_min.x) / 2.0f, 0, 1);
  AttachObject(process);
  return process;
}

// A reference keeps its script only when the script does something of its
// own: a virtual function, or a property beside "this".
QEN_SceneObj* Scene::BuildReference(QEN_ScriptObject* script, const SceneRecord& record, QEN_SceneObj* temporary) {
  auto* reference = new SceneReference(this);
  reference->class_id_ = RECORD_REFERENCE;
  reference->floor_ = ByteOf(script->GetPropertyInt(QEN_String("FLOOR"), 0));
  reference->SetVisible(script->GetPropertyInt(QEN_String("VISIBLE"), 0) != 0);
  reference->SetCollide(script->GetPropertyInt(QEN_String("COLLIDE"), 0) != 0);
  PlaceFromRecord(reference, record);
  AttachObject(reference);
  if (script->GetVirtualFunctionTable().GetCount() > 0 || script->GetPropertyTable().GetCount() > 1)
    TakeScript(reference, temporary, script, record);
  else
    DeleteScriptObject(script);
  return reference;
}

// The emitter's parameters come from the script's properties.
QEN_SceneObj* Scene::BuildParticleSystem(QEN_ScriptObject* script, const SceneRecord& record, QEN_SceneObj* temporary) {
  auto* system = new SceneParticleSystem(this);
  system->class_id_ = RECORD_PARTICLESYSTEM;
  system->name_ = record.name;
  system->position_ = record.position;
  system->scale_ = record.scale;
  system->centre_ = record.position;
  system->ReadEmitter(*script);
  TakeScript(system, temporary, script, record);
  Vec3 box_min, box_max;
  ScaledRecordBox(record, &box_min, &box_max);
  system->SetBBox(box_min, box_max);
  system->dynamic_entry_ = AddDynamic(system, 0.0f, 0, 1);
  AttachObject(system);
  return system;
}

// A sprite measures itself from the record's box in world space; its
// picture and sound are the object's, released with it.
void Scene::BuildSprite3D(QEN_ScriptObject* script, const SceneRecord& record, QEN_SceneObj* temporary) {
  auto* sprite = new SceneSprite3D(this);
  sprite->class_id_ = RECORD_SPRITE3D;
  QEN_String name;
  script->GetPropertyString(name, QEN_String("_tex"), QEN_String());
  if (!name.IsEmpty()) sprite->texture_ = sprite->LoadTexture(name, 0, nullptr);
  name = QEN_String();
  script->GetPropertyString(name, QEN_String("_snd"), QEN_String());
  if (!name.IsEmpty()) {
    sprite->sound_ = sprite->LoadSound3D(name, record.position, 0, 1);
    if (sprite->sound_ && sound_) {
      sound_->SetRadius3D(sprite->sound_, script->GetPropertyFloat(QEN_String("_snd_rad"), 0.0f));
      sound_->SetVolume3D(sprite->sound_, script->GetPropertyInt(QEN_String("_snd_vol"), 0));
    }
  }
  sprite->world = ScaleRotateTranslate(record.scale, record.rotation, record.position);
  Vec3 corners[8];
  GetBoxCorners(record.box_min, record.box_max, corners);
  BoundingBox world_box;
  BoundingBox::FromTransformedCorners(&world_box, corners, sprite->world);
  sprite->name_ = record.name;
  sprite->SetVisible(true);
  sprite->position_ = Vec3(sprite->world.m[3][0], sprite->world.m[3][1], sprite->world.m[3][2]);
  sprite->scale_ = record.scale;
  sprite->rotation_ = record.rotation;
  sprite->width_ = SpriteSize(script->GetPropertyFloat(QEN_String("_width"), 0.0f), world_box);
  sprite->height_ = SpriteSize(script->GetPropertyFloat(QEN_String("_height"), 0.0f), world_box);
  sprite->angle_ = script->GetPropertyFloat(QEN_String("_angle"), 0.0f);
  sprite->priority_ = ByteOf(script->GetPropertyInt(QEN_String("_priority"), 0));
  if (script->FindProperty(QEN_String("_color"))) {
    uint32_t colour = 0;
    for (uint32_t i = 0; i < 4; ++i)
      colour = (colour << 8) | ByteOf(script->GetPropertyListInt(QEN_String("_color"), i, 0));
    sprite->colour_ = colour;
  } else {
    sprite->colour_ = 0xFFFFFFFF;
  }
  sprite->fixed_lod_ = 0;
  TakeScript(sprite, temporary, script, record);
  sprite->dynamic_entry_ = AddDynamic(sprite, 0.0f, 0, sprite->suspended_ == 0 ? 1 : 0);
  AttachObject(sprite);
}

QEN_SceneObj* Scene::BuildLight(QEN_ScriptObject* script, const SceneRecord& record, QEN_SceneObj* temporary) {
  auto* light = new SceneLight(this);
  light->class_id_ = RECORD_LIGHT;
  light->floor_ = 0;
  light->SetVisible(true);
  light->SetCollide(false);
  light->name_ = record.name;
  light->SetPosition(record.position);  // the light record's position too
  if (record.name.CompareNoCase(QEN_String("MainLight")) == 0) SetMainLight(light);
  TakeScript(light, temporary, script, record);
  light->ScriptService().Init();
  AttachObject(light);
  lighting_ = 1;
  return light;
}

// The surface spans the scaled box; the object sits on its water level.
QEN_SceneObj* Scene::BuildWater(QEN_ScriptObject* script, const SceneRecord& record, QEN_SceneObj* temporary) {
  auto* water = new SceneWater(this);
  PlaceFromRecord(water, record);
  const Vec3 extent((record.box_max.x - record.box_min.x) * record.scale.x,
                    (record.box_max.y - record.box_min.y) * record.scale.y,
                    (record.box_max.z - record.box_min.z) * record.scale.z);
  const float height =
      script->FindProperty(QEN_String("HEIGHT")) ? script->GetPropertyFloat(QEN_String("HEIGHT"), 0.0f) : extent.z;
  int32_t level = script->GetPropertyInt(QEN_String("LOD"), 0);
  if (level == 0) level = 2;
  water->surface_ = std::make_unique<WaterSurface>();
  WaterSurface& surface = *water->surface_;
  surface.Init(GetRender(), extent.x, extent.y, height, level < 0 ? 0u : static_cast<uint32_t>(level));
  const struct {
    const char* property;
    int32_t stage;
  } textures[] = {{"TEXWATER", MAP_DI}, {"TEXENV", MAP_RL}};
  for (const auto& t : textures) {
    QEN_String name;
    script->GetPropertyString(name, QEN_String(t.property), QEN_String());
    if (name.IsEmpty()) continue;
    QEN_Texture* texture = water->LoadTexture(name, 0, nullptr);
    std::vector<QEN_MaterialMap>* maps = surface.material_ ? &surface.material_->stages[t.stage] : nullptr;
    if (!texture || !maps || maps->empty()) continue;
    // The material holds a reference of its own, released when it goes.
    if (texture->refCount > 0) ++texture->refCount;
    (*maps)[0].texture = texture;
  }
  if (script->FindProperty(QEN_String("SPEED")))
    surface.wave_speed_ = script->GetPropertyFloat(QEN_String("SPEED"), surface.wave_speed_);
  surface.u_scale_ = script->GetPropertyFloat(QEN_String("USCALE"), 1.0f) / surface.size_x_;
  surface.v_scale_ = script->GetPropertyFloat(QEN_String("VSCALE"), 1.0f) / surface.size_y_;
  surface.refraction_on_ = script->GetPropertyInt(QEN_String("MODIFYUV"), 0) != 0 ? 1 : 0;
  water->class_id_ = RECORD_WATER;
  water->floor_ = 0;
  water->SetVisible(true);
  water->SetCollide(false);
  water->name_ = record.name;
  water->position_.z = record.position.z + height;
  water->UpdateWorldMatrix(false);
  TakeScript(water, temporary, script, record);
  water->dynamic_entry_ = nullptr;
  water->suspended_ = 0;
  AttachObject(water);
  return water;
}

void Scene::StartRecordService(QEN_ScriptObject* script, const SceneRecord& record, QEN_SceneObj* temporary) {
  if (!game_) return;
  // The service's context starts from the script's values: the record's
  // own values go there first.
  if (QEN_ScriptContext* from = temporary->GetScriptContext()) {
    const QEN_HashTable& table = script->GetPropertyTable();
    for (uint32_t i = 0; i < table.GetCount(); ++i) {
      const QEN_String& name = table.GetEntryAt(i)->key;
      if (name.CompareNoCase(QEN_String("this")) == 0) continue;
      QEN_ScriptObjectProperty* source = from->FindProperty(name);
      QEN_ScriptObjectProperty* target = script->FindProperty(name);
      if (source && target && source != target) target->Assign(*source);
    }
  }
  // The holder frees the values when it goes.
  QEN_ScriptValue holder;
  QEN_ScriptList& arguments = *ScriptList_MakeValue(&holder);
  ScriptList_AddString(QEN_String("scene"), &arguments, nullptr);
  ScriptList_AddPointer(nullptr, GetHandle(), &arguments, nullptr);
  const char* names[] = {"posX", "posY", "posZ"};
  const float values[] = {record.position.x, record.position.y, record.position.z};
  for (int i = 0; i < 3; ++i) {
    ScriptList_AddString(QEN_String(names[i]), &arguments, nullptr);
    ScriptList_AddFloat(values[i], &arguments, nullptr);
  }
  if (void* service = game_->LoadSceneService(record.name, script->name, &arguments)) services_.push_back(service);
}

void Scene::PlayRecordSound(QEN_ScriptObject* script, const SceneRecord& record) {
  Vec3 box_min, box_max;
  ScaledRecordBox(record, &box_min, &box_max);
  QEN_String name;
  script->GetPropertyString(name, QEN_String("SND"), QEN_String());
  QEN_Sound* sound = LoadSound3D(name, record.position, 0, 1);
  if (!sound || !sound_) return;
  const float radius = (box_max.x - box_min.x) / 2.0f;
  sound_->SetRadius3D(sound, script->GetPropertyFloat(QEN_String("RADIUS"), radius));
  sound_->SetVolume3D(sound, script->GetPropertyInt(QEN_String("VOLUME"), 255));
  sound_->Play(sound);
}
