// Loading a visual-effect definition from an effect script: the script's
// properties overwrite the defaults of a new definition; textures and meshes
// that do not load are reported and left out.
#include "scene3d/visual_effect.h"

#include <algorithm>
#include <cstdio>

#include "foundation/files/file_path.h"
#include "scene3d/qen_scene.h"
#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_object.h"

namespace {

struct EffectScript {
  const QEN_ScriptObject* script;

  bool Has(const char* name) const { return script->FindProperty(QEN_String(name)) != nullptr; }
  int32_t Int(const char* name, int32_t fallback = 0) const {
    return script->GetPropertyInt(QEN_String(name), fallback);
  }
  float Float(const char* name, float fallback = 0) const {
    return script->GetPropertyFloat(QEN_String(name), fallback);
  }
  // Missing elements (and a property that is no list) keep the fallback.
  float At(const char* name, uint32_t i, float fallback) const {
    return script->GetPropertyListFloat(QEN_String(name), i, fallback);
  }
  Vec3 List3(const char* name, float fallback = 0) const {
    return Vec3(At(name, 0, fallback), At(name, 1, fallback), At(name, 2, fallback));
  }
  void List4(const char* name, float out[4]) const {
    for (uint32_t i = 0; i < 4; ++i) out[i] = At(name, i, 0);
  }
  // Alpha, red, green, blue as one ARGB word.
  uint32_t Color(const char* name) const {
    uint32_t argb = 0;
    for (uint32_t i = 0; i < 4; ++i) {
      const int32_t channel = script->GetPropertyListInt(QEN_String(name), i, 0);
      argb |= (static_cast<uint32_t>(channel) & 0xFFu) << (24 - 8 * i);
    }
    return argb;
  }
  int32_t Count(const char* name) const { return script->GetPropertyListCount(QEN_String(name)); }
  QEN_String Text(const char* name, uint32_t i) const {
    QEN_String out;
    script->GetPropertyListString(out, QEN_String(name), i, QEN_String());
    return out;
  }
};

QEN_String Format(const char* pattern, const QEN_String& a, const QEN_String& b = QEN_String()) {
  char text[1024];
  std::snprintf(text, sizeof text, pattern, a.CStr(), b.CStr());
  return QEN_String(text);
}

}  // namespace

VisualEffectDef* QEN_Scene::LoadVisualEffect(const QEN_String& name, bool search_first,
                                             const QEN_String* texture_folder, const QEN_String* mesh_folder) {
  if (search_first)
    if (VisualEffectDef* found = FindVisualEffect(name)) return found;

  const QEN_String saved = GetOwnScriptFolder();
  QEN_String folder = GetScriptFolder(), file = name;
  GetFolderName(folder, file);
  SetOwnFolder(SCENE_FOLDER_SCRIPT, folder);
  QEN_ScriptObject* script = LoadObjectScript(file, QEN_String(), nullptr, nullptr, false);
  SetOwnFolder(SCENE_FOLDER_SCRIPT, saved);
  if (!script) {
    const QEN_String error = script_ ? script_->GetErrorRecord().text : QEN_String();
    ReportScriptError(Format("VisualEffect_Load::Script Error %s : %s", name, error));
    return nullptr;
  }
  const EffectScript s{script};
  if (!s.Has("genType") || (s.Has("type") && s.Int("type") != 0)) {
    DeleteScriptObject(script);
    return nullptr;
  }

  auto* d = new (std::nothrow) VisualEffectDef();
  if (!d) {
    DeleteScriptObject(script);
    return nullptr;
  }
  d->name = name;
  d->blend_mode = s.Int("blendMode");
  d->draw_flags = static_cast<uint32_t>(s.Int("drawFlags", static_cast<int32_t>(kVisualEffectDefaultDrawFlags)));
  d->layer = std::clamp(s.Int("priority"), 0, 7);
  d->draw_priority = s.Int("drawPriority");
  d->pivot_x = s.Float("pivotX");
  d->pivot_y = s.Float("pivotY");
  d->gen_min = s.Int("genNum_Min");
  d->gen_max = s.Int("genNum_Max");
  d->gen_type = s.Int("genType");
  d->gen_offset = s.List3("genType_offPos");
  d->gen_angle = s.List3("genType_angle");
  d->gen_angle_step = s.List3("genType_angleSpeed");
  d->gen_radius = s.List3("genType_radius");

  for (int32_t i = 0, n = s.Count("texName"); i < n; ++i) {
    const QEN_String text = s.Text("texName", static_cast<uint32_t>(i));
    if (QEN_Texture* texture = LoadTexture(text, 1, texture_folder))
      d->textures.push_back(texture);
    else
      ReportScriptError(Format("VisualEffect_Load::Texture <%s> can't be loaded", text));
  }
  for (int32_t i = 0, n = s.Count("mshName"); i < n; ++i) {
    const QEN_String text = s.Text("mshName", static_cast<uint32_t>(i));
    if (QEN_Mesh* mesh = LoadMesh(text, true, true, mesh_folder, texture_folder))
      d->meshes.push_back(mesh);
    else
      ReportScriptError(Format("VisualEffect_Load::Mesh <%s> can't be loaded", text));
  }

  d->speed_min = s.List3("speed_Min");
  d->speed_max = s.List3("speed_Max");
  d->acc_min = s.List3("acc_Min");
  d->acc_max = s.List3("acc_Max");
  d->size_min = s.List3("scl_Min");
  d->size_max = s.List3("scl_Max");
  d->size_speed_min = s.List3("sclSpeed_Min");
  d->size_speed_max = s.List3("sclSpeed_Max");
  d->size_acc_min = s.List3("sclAcc_Min");
  d->size_acc_max = s.List3("sclAcc_Max");
  d->color_min = s.Color("color_Min");
  d->color_max = s.Color("color_Max");
  s.List4("colorSpeed_Min", d->color_speed_min);
  s.List4("colorSpeed_Max", d->color_speed_max);
  d->angle_min = s.List3("angle_Min");
  d->angle_max = s.List3("angle_Max");
  d->angle_speed_min = s.List3("angleSpeed_Min");
  d->angle_speed_max = s.List3("angleSpeed_Max");
  d->orbit_angle_min = d->orbit_angle_max = 0;
  d->orbit_radius_x_min = d->orbit_radius_x_max = 0;
  d->orbit_radius_y_min = d->orbit_radius_y_max = 0;
  d->orbit_speed_min = d->orbit_speed_max = 0;

  d->alpha_hold = s.Float("alpha_out");
  d->size_hold = s.Float("radius_out");
  d->size_limit_min = d->size_limit_max = 0;
  d->size_range_min = s.List3("sclRange_Min");
  d->size_range_max = s.List3("sclRange_Max", kVisualEffectScaleRangeMax);
  d->life_min = s.Int("life_Min");
  d->life_max = s.Int("life_Max");
  d->physics =
      (s.Int("physics") ? 1 : 0) | (s.Int("physics_checkFloor") ? 2 : 0) | (s.Int("physics_angleAsDir") ? 4 : 0);
  d->restitution = s.Float("coefRest");
  d->alpha_ref = s.Int("alphaRef");

  // One load, one reference, listed once.
  d->scene = this;
  d->references = 1;
  visual_effects_.push_back(d);
  DeleteScriptObject(script);
  return d;
}
