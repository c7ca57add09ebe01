// Script notation for values, XML attributes and XML documents read as
// script assignments.
#include "api/core/script_text_writers.h"

#include <tinyxml2.h>

#include <cinttypes>
#include <cstdint>

#include "foundation/containers/buffer.h"
#include "foundation/containers/qen_hash_table.h"
#include "foundation/core/qen_string.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_types.h"

namespace {

using EscapeFor = const char* (*)(char16_t unit);

const char* ScriptEscape(char16_t unit) {
  switch (unit) {
    case '"': return "\\\"";
    case '\\': return "\\\\";
    case '\r': return "\\r";
    case '\n': return "\\n";
    default: return nullptr;
  }
}

// XML turns raw line breaks in attribute values into spaces: keep them as
// character references.
const char* XmlAttributeEscape(char16_t unit) {
  switch (unit) {
    case '"': return "&quot;";
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '\r': return "&#13;";
    case '\n': return "&#10;";
    case '\t': return "&#9;";
    default: return nullptr;
  }
}

// Wide units past ASCII are written as escapes too, so the text stays narrow
// and every unit reads back as it was.
void AppendEscaped(QEN_String& text, const QEN_String& value, EscapeFor escape, const char* wide_format) {
  QEN_String out;
  int length = value.GetLength();
  out.Reserve(length + length / 8 + 8);
  for (int i = 0; i < length; ++i) {
    char16_t unit = value.IsWide() ? value.GetWideText()[i] : static_cast<uint8_t>(value.GetText()[i]);
    if (const char* replacement = escape(unit)) {
      out.AppendGrowing(QEN_String(replacement));
    } else if (value.IsWide() && unit >= 128) {
      QEN_String code;
      out.AppendGrowing(code.Format(wide_format, static_cast<unsigned>(unit)));
    } else {
      out.AppendGrowing(QEN_String(static_cast<char>(unit)));
    }
  }
  text.AppendGrowing(out);
}

void AppendText(QEN_String& text, const char* part) { text.AppendGrowing(QEN_String(part)); }

// Evaluates item i of an expression list; the result lives until the
// caller's PopTemporaries.
const QEN_ScriptValue* EvaluateItem(QEN_ScriptContext* context, const QEN_ScriptList& list, uint32_t i) {
  if (!context) return nullptr;
  return context->ExecuteExpression(context->GetFrames(), list.GetExpression(i));
}

QEN_String ItemText(QEN_ScriptContext* context, const QEN_ScriptValue& pair, uint32_t i) {
  QEN_String out;
  const QEN_ScriptList* list = pair.GetList();
  if (!list || i >= list->GetCount()) return out;
  if (pair.GetType() == TYPE_LIST_VALUES) {
    if (const QEN_ScriptValue* item = list->GetValue(i)) item->GetString(out);
    return out;
  }
  if (const QEN_ScriptValue* item = EvaluateItem(context, *list, i)) item->GetString(out);
  return out;
}

void FormatList(QEN_String& text, const QEN_ScriptValue& value, QEN_ScriptContext* context) {
  AppendText(text, "[");
  const QEN_ScriptList* list = value.GetList();
  for (uint32_t i = 0; list && i < list->GetCount(); ++i) {
    if (i) AppendText(text, ", ");
    if (value.GetType() == TYPE_LIST_VALUES) {
      if (const QEN_ScriptValue* item = list->GetValue(i)) FormatScriptValue(text, *item, context);
      continue;
    }
    bool pushed = context && context->PushTemporaries();
    if (const QEN_ScriptValue* item = EvaluateItem(context, *list, i)) FormatScriptValue(text, *item, context);
    if (pushed) context->PopTemporaries();
  }
  AppendText(text, "]");
}

void FormatBuffer(QEN_String& text, const Buffer* buffer) {
  AppendText(text, "{");
  for (uint32_t i = 0; buffer && i < buffer->GetSize(); ++i) {
    QEN_String byte;
    byte.Format(i ? ", 0x%02x" : "0x%02x", buffer->GetData()[i]);
    text.AppendGrowing(byte);
  }
  AppendText(text, "}");
}

// The block name of an element: its name, then its counter when it has one.
QEN_String BlockName(const tinyxml2::XMLElement& element, const QEN_HashTable& counters) {
  QEN_String name(element.Name());
  if (QEN_HashEntry* entry = counters.FindEntry(element.Name())) {
    name.AppendGrowing(QEN_String(static_cast<unsigned int>(reinterpret_cast<uintptr_t>(entry->value))));
  }
  return name;
}

void AppendLine(QEN_String& text, const QEN_String& name, const char* rest) {
  AppendText(text, "\t");
  text.AppendGrowing(name);
  AppendText(text, rest);
}

}  // namespace

void AppendScriptStringLiteral(QEN_String& text, const QEN_String& value) {
  AppendText(text, "\"");
  AppendEscaped(text, value, ScriptEscape, "\\u%04x");
  AppendText(text, "\"");
}

void FormatScriptValue(QEN_String& text, const QEN_ScriptValue& value, QEN_ScriptContext* context) {
  QEN_String part;
  switch (value.GetType()) {
    case TYPE_BOOL: AppendText(text, value.GetBool() ? "true" : "false"); return;
    case TYPE_UBYTE:
    case TYPE_BYTE:
    case TYPE_USHORT:
    case TYPE_SHORT:
    case TYPE_INT: part.Format("%d", value.GetInt()); break;
    case TYPE_UINT: part.Format("%d", static_cast<int32_t>(value.GetUInt())); break;
    case TYPE_ULONG: part.Format("%" PRId64 "L", static_cast<int64_t>(value.GetULong())); break;
    case TYPE_LONG: part.Format("%" PRId64 "L", value.GetLong()); break;
    case TYPE_FLOAT: part.Format("%ff", static_cast<double>(value.GetFloat())); break;
    case TYPE_DOUBLE: part.Format("%f", value.GetDouble()); break;
    case TYPE_POINTER: AppendText(text, value.GetPointerHandle() ? "pointer" : "null"); return;
    case TYPE_STRING: AppendScriptStringLiteral(text, value.GetString(part)); return;
    case TYPE_LIST:
    case TYPE_LIST_VALUES: FormatList(text, value, context); return;
    case TYPE_BUFFER: FormatBuffer(text, value.GetBuffer()); return;
    default: return;
  }
  text.AppendGrowing(part);
}

void FormatScriptAttributes(QEN_String& text, const QEN_ScriptValue& value, QEN_ScriptContext* context) {
  if (value.GetType() != TYPE_LIST || !context) return;
  const QEN_ScriptList* list = value.GetList();
  for (uint32_t i = 0; list && i < list->GetCount(); ++i) {
    bool pushed = context->PushTemporaries();
    const QEN_ScriptValue* pair = EvaluateItem(context, *list, i);
    if (pair && pair->IsList()) {
      text.AppendGrowing(ItemText(context, *pair, 0));
      AppendText(text, "=\"");
      AppendEscaped(text, ItemText(context, *pair, 1), XmlAttributeEscape, "&#%u;");
      AppendText(text, "\" ");
    }
    if (pushed) context->PopTemporaries();
  }
}

void XmlToScript(QEN_String& text, const tinyxml2::XMLElement* element, QEN_String& root_name, int& depth,
                 QEN_HashTable& counters) {
  for (const tinyxml2::XMLElement* e = element; e; e = e->NextSiblingElement()) {
    bool has_child = e->FirstChildElement() != nullptr;
    bool has_attributes = e->FirstAttribute() != nullptr;
    if (has_child && !has_attributes) {
      if (depth == -1)
        root_name = e->Name();
      else
        AppendLine(text, BlockName(*e, counters), "_b = 1;\r\n");
      ++depth;
    }
    if (!has_child && !has_attributes) {
      QEN_String name;
      const tinyxml2::XMLElement* parent = e->Parent() ? e->Parent()->ToElement() : nullptr;
      if (depth != 0 && parent) {
        name = BlockName(*parent, counters);
        AppendText(name, "_");
      }
      name.AppendGrowing(QEN_String(e->Name()));
      AppendLine(text, name, " = ");
      AppendScriptStringLiteral(text, QEN_String(e->GetText()));
      AppendText(text, ";");
    }
    if (has_attributes) {
      AppendLine(text, BlockName(*e, counters), " = [");
      for (const tinyxml2::XMLAttribute* a = e->FirstAttribute(); a; a = a->Next()) {
        AppendText(text, a == e->FirstAttribute() ? "[" : ", [");
        AppendScriptStringLiteral(text, QEN_String(a->Name()));
        AppendText(text, ", ");
        AppendScriptStringLiteral(text, QEN_String(a->Value()));
        AppendText(text, "]");
      }
      AppendText(text, "];\r\n");
    }
    if (has_child) {
      XmlToScript(text, e->FirstChildElement(), root_name, depth, counters);
      if (depth != 0) {
        QEN_HashEntry* entry = counters.FindEntry(e->Name());
        auto old = entry ? reinterpret_cast<uintptr_t>(entry->value) : 0;
        void* next = reinterpret_cast<void*>(old + 1);
        if (entry)
          entry->value = next;
        else
          counters.Add(QEN_String(e->Name()), next);
        QEN_String name(e->Name());
        if (old) name.AppendGrowing(QEN_String(static_cast<unsigned int>(old)));
        AppendLine(text, name, "_e = 0;\r\n");
        --depth;
      }
    }
  }
}

const char* TypeName(int type) {
  static const char* const kNames[] = {nullptr,   "bool",   "ubyte", "byte",   "ushort", "short",
                                       "uint",    "int",    "ulong", "long",   "float",  "double",
                                       "pointer", "string", "list",  "buffer", "list"};
  if (type >= 1 && type <= 16) return kNames[type];
  if (type == TYPE_VOID) return "";
  return "@unknonw";
}
