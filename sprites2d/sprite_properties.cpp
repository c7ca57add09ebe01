// Sprite properties by number: one switch for writes, one for reads. Writes
// of geometry refresh the world transform unless SETPROPERTY_LOCK holds it.
#include <cmath>

#include "render/font/render_font.h"
#include "render/render_resources.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_list_helpers.h"
#include "sprites2d/sprite.h"
#include "sprites2d/sprite_manager.h"

namespace {

// Four numbers from a list value of exactly four; false for anything else.
bool ReadFour(const QEN_ScriptValue& value, float* out) {
  if (!value.IsList()) return false;
  QEN_ScriptList* list = value.GetList();
  if (!list || list->GetCount() != 4) return false;
  for (uint32_t i = 0; i < 4; ++i) {
    QEN_ScriptValue* item = list->GetValue(i);
    if (!item || !item->IsNumber()) return false;
  }
  for (uint32_t i = 0; i < 4; ++i) out[i] = list->GetValue(i)->GetFloat();
  return true;
}

void WriteFour(QEN_ScriptValue& result, float a, float b, float c, float d) {
  QEN_ScriptList* list = ScriptList_MakeValue(&result);
  if (list) ScriptList_AddFloat4(a, b, c, d, list, result.GetContext());
}

void SetHandle(QEN_ScriptValue& result, EngineHandle handle) { result.SetPointer(nullptr, handle, QEN_String()); }

}  // namespace

void Sprite::RefreshAfterWrite() {
  if (Has(SPRITE_STATE_SETPROPERTY_LOCK)) return;
  UpdateTransform();
  for (Sprite* c : children) c->UpdateTransformTree();
}

void Sprite::SetProperty(int32_t id, const QEN_ScriptValue& value) {
  bool refresh = false;
  auto flag = [&](uint32_t bit, bool t) {
    SetState(bit, value.GetBool());
    refresh = t;
  };
  switch (id) {
    case SPRITE_X:
      x = value.GetFloat();
      refresh = true;
      break;
    case SPRITE_Y:
      y = value.GetFloat();
      refresh = true;
      break;
    case SPRITE_W:
      w = value.GetFloat();
      refresh = true;
      break;
    case SPRITE_H:
      h = value.GetFloat();
      refresh = true;
      break;
    case SPRITE_SCALE:
      scale_x = scale_y = value.GetFloat();
      refresh = true;
      break;
    case SPRITE_ANGLE:
      angle = value.GetFloat();
      refresh = true;
      break;
    case SPRITE_PIVOTX: pivot_x = value.GetFloat(); break;
    case SPRITE_PIVOTY: pivot_y = value.GetFloat(); break;
    case SPRITE_OFFX:
      off_x = value.GetFloat();
      refresh = true;
      break;
    case SPRITE_OFFY:
      off_y = value.GetFloat();
      refresh = true;
      break;
    case SPRITE_COLOR: color = static_cast<uint32_t>(value.GetInt()); break;
    case SPRITE_CX:
      cx = value.GetFloat();
      refresh = true;
      break;
    case SPRITE_CY:
      cy = value.GetFloat();
      refresh = true;
      break;
    case SPRITE_CW:
      cw = value.GetFloat();
      refresh = true;
      break;
    case SPRITE_CH:
      ch = value.GetFloat();
      refresh = true;
      break;
    case SPRITE_FRAME: {
      float f = value.GetFloat();
      if (f > static_cast<float>(ani_end)) f = static_cast<float>(ani_end);
      frame = f;
      ClampFrame();
      break;
    }
    case SPRITE_FLAGS: flags = static_cast<uint32_t>(value.GetInt()); break;
    case SPRITE_NAME: value.GetString(name); break;
    case SPRITE_USERDATA:
      user_data = value.GetPointerHandle();
      user_data_context = value.GetPointerContext();
      break;
    case SPRITE_CONTEXT: context = value.GetPointerContext(); break;
    case SPRITE_COLLIDE: flag(SPRITE_STATE_COLLIDE, true); break;
    case SPRITE_VISIBLE: flag(SPRITE_STATE_VISIBLE, true); break;
    case SPRITE_PARENT: {
      EngineHandle h = value.GetPointerHandle();
      auto* p = static_cast<Sprite*>(HandleLookup(h, kSpriteTypeMask));
      if (h != 0 && !p) break;
      // Through the child lists, never a bare link: a parent that does not
      // list the sprite could not unhook it when it is freed.
      if (p == parent) {
        refresh = true;
      } else if (p) {
        p->AddChild(this);  // refuses p inside this sprite's own subtree
      } else {
        parent->RemoveChild(this);
        refresh = true;
      }
      break;
    }
    case SPRITE_ANISPEED: ani_speed = value.GetFloat(); break;
    case SPRITE_ANILOOPS: ani_loops = static_cast<uint32_t>(value.GetInt()); break;
    case SPRITE_STOP: flag(SPRITE_STATE_STOP, true); break;
    case SPRITE_STOP_DYNAMICS: flag(SPRITE_STATE_STOP_DYNAMICS, true); break;
    case SPRITE_Z: SetZ(value.GetFloat()); break;
    case SPRITE_TYPE: type = static_cast<uint32_t>(value.GetInt()); break;
    case SPRITE_DEBUG: flag(SPRITE_STATE_DEBUG, false); break;
    case SPRITE_SCALEX:
      scale_x = value.GetFloat();
      refresh = true;
      break;
    case SPRITE_SCALEY:
      scale_y = value.GetFloat();
      refresh = true;
      break;
    case SPRITE_SCALEPX:
      scale_px = value.GetFloat();
      refresh = true;
      break;
    case SPRITE_SCALEPY:
      scale_py = value.GetFloat();
      refresh = true;
      break;
    case SPRITE_SCALEPOS: flag(SPRITE_STATE_SCALEPOS, true); break;
    case SPRITE_MANAGER: {
      auto* m = static_cast<SpriteManager*>(HandleLookup(value.GetPointerHandle(), kSpriteManagerTypeMask));
      if (m && m != manager) {
        if (manager) manager->Detach(this);
        m->Adopt(this);
        manager = m;
      }
      refresh = true;
      break;
    }
    case SPRITE_IGNORE_CAMERA: flag(SPRITE_STATE_IGNORE_CAMERA, false); break;
    case SPRITE_CLIP_CHILDREN: flag(SPRITE_STATE_CLIP_CHILDREN, false); break;
    case SPRITE_CLIP_WITH_SCREEN: flag(SPRITE_STATE_CLIP_WITH_SCREEN, false); break;
    case SPRITE_DRAW_CHILDREN: flag(SPRITE_STATE_DRAW_CHILDREN, false); break;
    case SPRITE_CLIPX: clip_x = work_clip_x = value.GetFloat(); break;
    case SPRITE_CLIPY: clip_y = work_clip_y = value.GetFloat(); break;
    case SPRITE_CLIPW: clip_w = work_clip_w = value.GetFloat(); break;
    case SPRITE_CLIPH: clip_h = work_clip_h = value.GetFloat(); break;
    case SPRITE_CLIPPING: {
      float f[4];
      if (ReadFour(value, f)) clip_x = f[0], clip_y = f[1], clip_w = f[2], clip_h = f[3];
      break;
    }
    case SPRITE_TMP_CLIPPING: {
      float f[4];
      if (ReadFour(value, f)) work_clip_x = f[0], work_clip_y = f[1], work_clip_w = f[2], work_clip_h = f[3];
      break;
    }
    case SPRITE_FILTER: flag(SPRITE_STATE_FILTER, false); break;
    case SPRITE_AUTORELEASE_TEXTURES: flag(SPRITE_STATE_AUTORELEASE_TEXTURES, false); break;
    case SPRITE_ONEFORALL_MOVE:
      if (value.GetBool())
        SetFlagsDeep(SPRITE_STATE_ONEFORALL_MOVE);
      else
        ClearFlagsDeep(SPRITE_STATE_ONEFORALL_MOVE);
      break;
    case SPRITE_IGNORE_PARENT_POS: flag(SPRITE_STATE_IGNORE_PARENT_POS, false); break;
    case SPRITE_IGNORE_PARENT_ROT: flag(SPRITE_STATE_IGNORE_PARENT_ROT, false); break;
    case SPRITE_IGNORE_PARENT_SCL: flag(SPRITE_STATE_IGNORE_PARENT_SCL, false); break;
    case SPRITE_SETPROPERTY_LOCK: flag(SPRITE_STATE_SETPROPERTY_LOCK, !value.GetBool()); break;
    case SPRITE_DEBUG_COLOR: debug_color = value.GetUInt(); break;
    case SPRITE_TEXTURE_MASK:
      SetTextureMask(static_cast<QEN_Texture*>(HandleLookup(value.GetPointerHandle(), QEN_Texture::kTypeMask)));
      break;
    case SPRITE_ENABLE_TEXTURE_MASK: mask_enabled = value.GetBool(); break;
    case SPRITE_SCISSOR_X: scissor_x = value.GetInt(); break;
    case SPRITE_SCISSOR_Y: scissor_y = value.GetInt(); break;
    case SPRITE_SCISSOR_W: scissor_w = value.GetInt(); break;
    case SPRITE_SCISSOR_H: scissor_h = value.GetInt(); break;
    case SPRITE_TEXT: value.GetString(text); break;
    case SPRITE_TEXT_FONT:
      text_font = static_cast<QEN_Font*>(HandleLookup(value.GetPointerHandle(), QEN_Font::kTypeMask));
      break;
    case SPRITE_TEXT_COLOR: text_color = value.GetUInt(); break;
    case SPRITE_TEXT_FLAGS: text_flags = value.GetUInt(); break;
    case SPRITE_TEXT_OFFX: text_off_x = value.GetFloat(); break;
    case SPRITE_TEXT_OFFY: text_off_y = value.GetFloat(); break;
    default: break;
  }
  if (refresh) RefreshAfterWrite();
}

void Sprite::GetProperty(int32_t id, QEN_ScriptValue& r) const {
  auto bit = [&](uint32_t b) { r.SetBool(Has(b) ? 1 : 0); };
  switch (id) {
    case SPRITE_X: r.SetFloat(x); break;
    case SPRITE_Y: r.SetFloat(y); break;
    case SPRITE_W: r.SetFloat(w); break;
    case SPRITE_H: r.SetFloat(h); break;
    case SPRITE_SCALE: r.SetFloat(scale_x); break;
    case SPRITE_ANGLE: r.SetFloat(angle); break;
    case SPRITE_PIVOTX: r.SetFloat(pivot_x); break;
    case SPRITE_PIVOTY: r.SetFloat(pivot_y); break;
    case SPRITE_OFFX: r.SetFloat(off_x); break;
    case SPRITE_OFFY: r.SetFloat(off_y); break;
    case SPRITE_COLOR: r.SetInt(static_cast<int32_t>(color)); break;
    case SPRITE_CX: r.SetFloat(cx); break;
    case SPRITE_CY: r.SetFloat(cy); break;
    case SPRITE_CW: r.SetFloat(cw); break;
    case SPRITE_CH: r.SetFloat(ch); break;
    case SPRITE_FRAME: r.SetInt(static_cast<int32_t>(frame)); break;
    case SPRITE_FLAGS: r.SetInt(static_cast<int32_t>(flags)); break;
    case SPRITE_NAME: r.SetString(name); break;
    case SPRITE_USERDATA:
      // Both halves as stored: a context alone would put its own handle in.
      r.SetPointer(user_data_context, user_data, QEN_String());
      if (ScriptHandleRecord* record = r.GetHandleRecord()) record->handle = user_data;
      break;
    case SPRITE_CONTEXT: r.SetPointer(context, 0, QEN_String()); break;
    case SPRITE_COLLIDE: bit(SPRITE_STATE_COLLIDE); break;
    case SPRITE_VISIBLE: bit(SPRITE_STATE_VISIBLE); break;
    case SPRITE_PARENT: SetHandle(r, parent ? parent->handle : 0); break;
    case SPRITE_ANISPEED: r.SetFloat(ani_speed); break;
    case SPRITE_ANISTART: r.SetInt(static_cast<int32_t>(ani_start)); break;
    case SPRITE_ANIEND: r.SetInt(static_cast<int32_t>(ani_end)); break;
    case SPRITE_ANILOOPS: r.SetInt(static_cast<int32_t>(ani_loops)); break;
    case SPRITE_ANILOOPSTART: r.SetInt(static_cast<int32_t>(ani_loop_start)); break;
    case SPRITE_STOP: bit(SPRITE_STATE_STOP); break;
    case SPRITE_STOP_DYNAMICS: bit(SPRITE_STATE_STOP_DYNAMICS); break;
    case SPRITE_Z: r.SetFloat(z); break;
    case SPRITE_TYPE: r.SetInt(static_cast<int32_t>(type)); break;
    case SPRITE_DEBUG: bit(SPRITE_STATE_DEBUG); break;
    case SPRITE_SCALEX: r.SetFloat(scale_x); break;
    case SPRITE_SCALEY: r.SetFloat(scale_y); break;
    case SPRITE_SCALEPX: r.SetFloat(scale_px); break;
    case SPRITE_SCALEPY: r.SetFloat(scale_py); break;
    case SPRITE_XF: r.SetFloat(xf); break;
    case SPRITE_YF: r.SetFloat(yf); break;
    case SPRITE_SCALEPOS: bit(SPRITE_STATE_SCALEPOS); break;
    case SPRITE_MANAGER: {
      SpriteManager* m = GetManager();
      SetHandle(r, m ? m->Handle() : 0);
      break;
    }
    case SPRITE_IGNORE_CAMERA: bit(SPRITE_STATE_IGNORE_CAMERA); break;
    case SPRITE_NUM_FRAMES: r.SetInt(static_cast<int32_t>(frames.size())); break;
    case SPRITE_NUM_CHILDS: r.SetInt(static_cast<int32_t>(children.size())); break;
    case SPRITE_TEX: SetHandle(r, current_frame && current_frame->texture ? current_frame->texture->handle : 0); break;
    case SPRITE_CLIP_CHILDREN: bit(SPRITE_STATE_CLIP_CHILDREN); break;
    case SPRITE_CLIP_WITH_SCREEN: bit(SPRITE_STATE_CLIP_WITH_SCREEN); break;
    case SPRITE_DRAW_CHILDREN: bit(SPRITE_STATE_DRAW_CHILDREN); break;
    case SPRITE_WF: r.SetFloat(wf); break;
    case SPRITE_HF: r.SetFloat(hf); break;
    case SPRITE_SXF: r.SetFloat(sxf); break;
    case SPRITE_SYF: r.SetFloat(syf); break;
    case SPRITE_CLIPX: r.SetFloat(clip_x); break;
    case SPRITE_CLIPY: r.SetFloat(clip_y); break;
    case SPRITE_CLIPW: r.SetFloat(clip_w); break;
    case SPRITE_CLIPH: r.SetFloat(clip_h); break;
    case SPRITE_CLIPPING: WriteFour(r, clip_x, clip_y, clip_w, clip_h); break;
    case SPRITE_TMP_CLIPPING: WriteFour(r, work_clip_x, work_clip_y, work_clip_w, work_clip_h); break;
    case SPRITE_CLIPPED: bit(SPRITE_STATE_CLIPPED); break;
    case SPRITE_FILTER: bit(SPRITE_STATE_FILTER); break;
    case SPRITE_AUTORELEASE_TEXTURES: bit(SPRITE_STATE_AUTORELEASE_TEXTURES); break;
    case SPRITE_ONEFORALL_MOVE: bit(SPRITE_STATE_ONEFORALL_MOVE); break;
    case SPRITE_COLLIDEF: bit(SPRITE_STATE_COLLIDEF); break;
    case SPRITE_VISIBLEF: bit(SPRITE_STATE_VISIBLEF); break;
    case SPRITE_STOPF: bit(SPRITE_STATE_STOPF); break;
    case SPRITE_CXF: r.SetFloat(GetCollisionX()); break;
    case SPRITE_CYF: r.SetFloat(GetCollisionY()); break;
    case SPRITE_CWF: r.SetFloat(GetCollisionW()); break;
    case SPRITE_CHF: r.SetFloat(GetCollisionH()); break;
    case SPRITE_IGNORE_PARENT_POS: bit(SPRITE_STATE_IGNORE_PARENT_POS); break;
    case SPRITE_IGNORE_PARENT_ROT: bit(SPRITE_STATE_IGNORE_PARENT_ROT); break;
    case SPRITE_IGNORE_PARENT_SCL: bit(SPRITE_STATE_IGNORE_PARENT_SCL); break;
    case SPRITE_DEBUG_COLOR: r.SetUInt(debug_color); break;
    case SPRITE_IN_CAMERA: bit(SPRITE_STATE_IN_CAMERA); break;
    case SPRITE_TEXTURE_MASK: SetHandle(r, texture_mask ? texture_mask->handle : 0); break;
    case SPRITE_ENABLE_TEXTURE_MASK: r.SetBool(mask_enabled ? 1 : 0); break;
    case SPRITE_DYNAMICS_KIND: r.SetInt(dynamics ? static_cast<int32_t>(dynamics->kind) : 0); break;
    case SPRITE_SCISSOR_X: r.SetInt(scissor_x); break;
    case SPRITE_SCISSOR_Y: r.SetInt(scissor_y); break;
    case SPRITE_SCISSOR_W: r.SetInt(scissor_w); break;
    case SPRITE_SCISSOR_H: r.SetInt(scissor_h); break;
    case SPRITE_TEXT: r.SetString(text); break;
    case SPRITE_TEXT_FONT: SetHandle(r, text_font ? HandleOf(text_font) : 0); break;
    case SPRITE_TEXT_COLOR: r.SetUInt(text_color); break;
    case SPRITE_TEXT_FLAGS: r.SetUInt(text_flags); break;
    case SPRITE_TEXT_OFFX: r.SetFloat(text_off_x); break;
    case SPRITE_TEXT_OFFY: r.SetFloat(text_off_y); break;
    case SPRITE_PARENT_CONTEXT: r.SetPointer(parent ? parent->context : nullptr, 0, QEN_String()); break;
    case SPRITE_ANGLEF: r.SetFloat(anglef); break;
    default: r.SetInt(0); break;  // frame properties, 67 and unknown ids
  }
}
