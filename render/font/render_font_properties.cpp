// Font properties as script values: the appearance fields, the read-only
// counters and the engine-wide options of font building.
#include "render/font/render_font.h"
#include "script/runtime/qen_script_value.h"

void QEN_Font::SetProperty(int number, const QEN_ScriptValue& value) {
  QEN_FontGlobals& g = Globals();
  switch (number) {
    case FONT_ORIENTATION: orientation = value.GetFloat(); break;
    case FONT_EFFECT: effect = value.GetUInt(); break;
    case FONT_EFFECT_RANGE: effectRange = value.GetUInt(); break;
    case FONT_EFFECT_COLOR: effectColor = value.GetUInt(); break;
    case FONT_HSPACING: hSpacing = value.GetFloat(); break;
    case FONT_VSPACING: vSpacing = value.GetFloat(); break;
    case FONT_USERDATA:
      if (userData && userData != &value) userData->Assign(value);
      break;
    case FONT_WIDTH_FACTOR: widthFactor = value.GetFloat(); break;
    case FONT_GLOBAL_TEXTURE_HSPACE: g.textureHSpace = value.GetInt(); break;
    case FONT_GLOBAL_TEXTURE_VSPACE: g.textureVSpace = value.GetInt(); break;
    case FONT_GLOBAL_TEXTURE_CHAR_OFFH: g.charOffH = value.GetInt(); break;
    case FONT_GLOBAL_TEXTURE_CHAR_OFFY: g.charOffY = value.GetInt(); break;
    case FONT_GLOBAL_CHAR_START: g.charStart = value.GetInt(); break;
    case FONT_GLOBAL_ENABLE_LOD: g.enableLod = value.GetBool(); break;
    default: break;  // read-only and unknown numbers
  }
}

void QEN_Font::GetProperty(int number, QEN_ScriptValue& value) const {
  const QEN_FontGlobals& g = Globals();
  switch (number) {
    case FONT_ORIENTATION: value.SetFloat(orientation); break;
    case FONT_EFFECT: value.SetUInt(effect); break;
    case FONT_EFFECT_RANGE: value.SetUInt(effectRange); break;
    case FONT_EFFECT_COLOR: value.SetUInt(effectColor); break;
    case FONT_HSPACING: value.SetFloat(hSpacing); break;
    case FONT_VSPACING: value.SetFloat(vSpacing); break;
    case FONT_NUM_LODS: value.SetInt(static_cast<int32_t>(lodCount)); break;
    case FONT_USERDATA:
      if (userData && userData != &value) value.Assign(*userData);
      break;
    case FONT_WIDTH_FACTOR: value.SetFloat(widthFactor); break;
    case FONT_LASTXP: value.SetFloat(lastX); break;
    case FONT_LASTYP: value.SetFloat(lastY); break;
    case FONT_GLOBAL_TEXTURE_HSPACE: value.SetInt(g.textureHSpace); break;
    case FONT_GLOBAL_TEXTURE_VSPACE: value.SetInt(g.textureVSpace); break;
    case FONT_GLOBAL_TEXTURE_CHAR_OFFH: value.SetInt(g.charOffH); break;
    case FONT_GLOBAL_TEXTURE_CHAR_OFFY: value.SetInt(g.charOffY); break;
    case FONT_GLOBAL_CHAR_START: value.SetInt(g.charStart); break;
    case FONT_GLOBAL_ENABLE_LOD: value.SetBool(g.enableLod ? 1 : 0); break;
    default: break;
  }
}
