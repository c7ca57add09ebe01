// Containers written as script source, as XML and as bytes, and XML read
// back as script source.
#include "api/core/container_text.h"

#include <tinyxml2.h>

#include <cstring>
#include <string>

#include "api/core/script_text_writers.h"
#include "foundation/containers/buffer.h"
#include "foundation/containers/qen_hash_table.h"
#include "foundation/core/log.h"
#include "foundation/core/qen_string.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/script_types.h"

std::vector<QEN_ScriptObjectProperty*> ContainerProperties(const QEN_ScriptContext* context) {
  std::vector<QEN_ScriptObjectProperty*> out;
  // Slot 0 is "this".
  for (uint32_t i = 1; context && i < context->GetPropertyCount(); ++i) {
    QEN_ScriptObjectProperty* p = context->GetPropertyAt(i);
    if (p && !p->GetName().IsEmpty() && context->FindProperty(p->GetName()) == p) out.push_back(p);
  }
  return out;
}

bool ContainerToString(const QEN_ScriptObject* script_class, QEN_ScriptContext* context, QEN_String& out) {
  QEN_String head;
  if (script_class && !script_class->GetName().IsEmpty())
    head.Format("class %s\n{\nproperties:\n", script_class->GetName().CStr());
  else
    head = "class\n{\nproperties:\n";
  out.AppendGrowing(head);
  for (QEN_ScriptObjectProperty* p : ContainerProperties(context)) {
    if (script_class && script_class->FindLocal(p->GetName())) continue;
    QEN_String line;
    line.Format("\t%s : %s = ", p->GetName().CStr(), TypeName(p->GetType()));
    out.AppendGrowing(line);
    FormatScriptValue(out, *p, context);  // list items name the container's own properties
    out.AppendGrowing(QEN_String(";\n"));
  }
  out.AppendGrowing(QEN_String("}\n"));
  return true;
}

// ---------------------------------------------------------------------------
// XML

namespace {

// Element text goes through an XML reader: its markup characters become references.
std::string XmlText(const QEN_String& value) {
  QEN_String narrow = value;
  if (narrow.IsWide()) narrow.ToNarrow();
  std::string out;
  for (const char* p = narrow.CStr(); *p; ++p) {
    switch (*p) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += *p;
    }
  }
  return out;
}

bool EndsWith(const std::string& s, const char* tail) {
  size_t n = std::strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

class XmlWriter {
 public:
  XmlWriter(QEN_ScriptContext* context, std::string& out) : context_(context), out_(out) {}

  void Open(const std::string& name) { out_ += indent_ + "<" + name + ">\r\n"; }
  void Close(const std::string& name) { out_ += indent_ + "</" + name + ">\r\n"; }
  void Push() { indent_ += '\t'; }
  void Pop() {
    if (!indent_.empty()) indent_.pop_back();
  }

  void Property(QEN_ScriptObjectProperty& p) {
    std::string name = p.GetName().CStr();
    switch (p.GetType()) {
      case TYPE_LIST: List(p, name); break;
      case TYPE_STRING: {
        QEN_String text;
        Leaf(name, XmlText(p.GetString(text)));
        break;
      }
      case TYPE_UBYTE:
      case TYPE_BYTE:
      case TYPE_USHORT:
      case TYPE_SHORT:
      case TYPE_UINT:
      case TYPE_INT:
      case TYPE_ULONG:
        if (EndsWith(name, "_b") || EndsWith(name, "_e"))
          Group(name.substr(0, name.size() - 2), p.GetInt());
        else
          Leaf(name, std::to_string(p.GetInt()));
        break;
      default: break;
    }
  }

 private:
  void List(QEN_ScriptObjectProperty& p, const std::string& name) {
    Push();
    out_ += indent_ + "<" + name + " ";
    QEN_String attributes;
    FormatScriptAttributes(attributes, p, context_);
    out_ += attributes.CStr();
    if (context_->FindProperty(QEN_String((name + "_e").c_str()))) {
      out_ += ">\r\n";  // the element stays open until its "_e" property
    } else {
      out_ += "/>\r\n";
      Pop();
    }
  }

  void Leaf(const std::string& name, const std::string& text) {
    std::string element = name;
    if (prefixed_ && element.size() > group_.size() + 1) element = element.substr(group_.size() + 1);
    Push();
    out_ += indent_ + "<" + element + ">" + text + "</" + element + ">\r\n";
    Pop();
  }

  void Group(const std::string& group, int32_t value) {
    if (value == 1 || value == 2) {
      group_ = group;
      Push();
      Open(group);
      prefixed_ = value == 1;
      return;
    }
    Close(group);
    Pop();
    group_.clear();
  }

  QEN_ScriptContext* context_;
  std::string& out_;
  std::string indent_;
  std::string group_;
  bool prefixed_ = false;
};

}  // namespace

bool ContainerToXMLString(const QEN_ScriptObject* script_class, QEN_ScriptContext* context, QEN_String& out) {
  std::string text = "<?xml version=\"1.0\"?>\r\n";
  XmlWriter writer(context, text);
  const bool named = script_class && !script_class->GetName().IsEmpty();
  std::string root = named ? script_class->GetName().CStr() : "";
  if (named) {
    writer.Push();
    writer.Open(root);
  }
  for (QEN_ScriptObjectProperty* p : ContainerProperties(context)) writer.Property(*p);
  if (named) writer.Close(root);
  out = QEN_String(text.c_str());
  return true;
}

bool XmlToContainerText(const char* xml, QEN_String& out, int& error_id, QEN_String& error_text) {
  tinyxml2::XMLDocument document;
  if (document.Parse(xml ? xml : "") != tinyxml2::XML_SUCCESS) {
    error_id = static_cast<int>(document.ErrorID());
    error_text = QEN_String(document.ErrorStr());
    return false;
  }
  QEN_String lines, root;
  QEN_HashTable counters;
  int depth = -1;
  // The writers escape every text they quote, backslashes included.
  XmlToScript(lines, document.FirstChildElement(), root, depth, counters);
  out = QEN_String("class ") + root + QEN_String("\r\n { \r\n \tproperties:\r\n");
  out.AppendGrowing(lines);
  out.AppendGrowing(QEN_String("}\r\n"));
  return true;
}

// ---------------------------------------------------------------------------
// Bytes

namespace {

// The byte width of a fixed-size type; 0 for the others.
uint32_t FixedWidth(int type) {
  switch (type) {
    case TYPE_BOOL:
    case TYPE_UBYTE:
    case TYPE_BYTE: return 1;
    case TYPE_USHORT:
    case TYPE_SHORT: return 2;
    case TYPE_UINT:
    case TYPE_INT:
    case TYPE_FLOAT: return 4;
    case TYPE_ULONG:
    case TYPE_LONG:
    case TYPE_DOUBLE: return 8;
    default: return 0;
  }
}

QEN_String NarrowText(const QEN_ScriptValue& value) {
  QEN_String text;
  value.GetString(text);
  if (text.IsWide()) text.ToNarrow();
  return text;
}

// Bytes of the value's form; false for a type the form does not hold.
bool ValueSize(const QEN_ScriptValue& value, uint32_t& size) {
  const int type = value.GetType();
  if (uint32_t width = FixedWidth(type)) {
    size = width;
    return true;
  }
  if (type == TYPE_STRING) {
    size = static_cast<uint32_t>(NarrowText(value).GetLength()) + 1;
    return true;
  }
  if (type == TYPE_BUFFER) {
    const Buffer* b = value.GetBuffer();
    size = b ? b->GetSize() : 0;
    return true;
  }
  return false;
}

void Unexpected(const char* what, int type) { Log("%s :: Unexpected property type <%d>", what, type); }

uint64_t FixedBits(const QEN_ScriptValue& v) {
  switch (v.GetType()) {
    case TYPE_FLOAT: {
      float f = v.GetFloat();
      uint32_t bits;
      std::memcpy(&bits, &f, 4);
      return bits;
    }
    case TYPE_DOUBLE: {
      double d = v.GetDouble();
      uint64_t bits;
      std::memcpy(&bits, &d, 8);
      return bits;
    }
    case TYPE_ULONG: return v.GetULong();
    case TYPE_LONG: return static_cast<uint64_t>(v.GetLong());
    case TYPE_UINT: return v.GetUInt();
    case TYPE_BOOL: return v.GetBool() ? 1 : 0;
    default: return static_cast<uint32_t>(v.GetInt());
  }
}

void SetFixed(QEN_ScriptValue& v, uint64_t bits) {
  const auto low = static_cast<uint32_t>(bits), high = static_cast<uint32_t>(bits >> 32);
  switch (v.GetType()) {
    case TYPE_BOOL: v.SetBool(low & 0xff ? 1 : 0); break;
    case TYPE_UBYTE: v.SetUByte(static_cast<uint8_t>(low)); break;
    case TYPE_BYTE: v.SetByte(static_cast<int8_t>(low)); break;
    case TYPE_USHORT: v.SetUShort(static_cast<uint16_t>(low)); break;
    case TYPE_SHORT: v.SetShort(static_cast<int16_t>(low)); break;
    case TYPE_UINT: v.SetUInt(low); break;
    case TYPE_INT: v.SetInt(static_cast<int32_t>(low)); break;
    case TYPE_ULONG: v.SetULong(low, high); break;
    case TYPE_LONG: v.SetLong(low, high); break;
    case TYPE_FLOAT: {
      float f;
      std::memcpy(&f, &low, 4);
      v.SetFloat(f);
      break;
    }
    case TYPE_DOUBLE: {
      double d;
      std::memcpy(&d, &bits, 8);
      v.SetDouble(d);
      break;
    }
    default: break;
  }
}

}  // namespace

uint32_t ContainerSizeOf(QEN_ScriptContext* context) {
  uint64_t total = 0;
  for (QEN_ScriptObjectProperty* p : ContainerProperties(context)) {
    uint32_t size = 0;
    if (ValueSize(*p, size))
      total += size;
    else
      Unexpected("Container_SizeOf", p->GetType());
  }
  return total > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(total);
}

uint32_t ContainerToBuffer(QEN_ScriptContext* context, Buffer& buffer, uint32_t offset) {
  const uint32_t end = buffer.GetSize();
  uint8_t* data = buffer.GetData();
  for (QEN_ScriptObjectProperty* p : ContainerProperties(context)) {
    uint32_t size = 0;
    if (!ValueSize(*p, size)) {
      Unexpected("Container_ToBuffer", p->GetType());
      continue;
    }
    if (offset >= end || size > end - offset) return end;
    if (uint32_t width = FixedWidth(p->GetType())) {
      uint64_t bits = FixedBits(*p);
      for (uint32_t i = 0; i < width; ++i) data[offset + i] = static_cast<uint8_t>(bits >> (8 * i));
    } else if (p->GetType() == TYPE_STRING) {
      QEN_String text = NarrowText(*p);
      std::memcpy(data + offset, text.CStr(), size);  // the terminator included
    } else if (size) {
      std::memcpy(data + offset, p->GetBuffer()->GetData(), size);
    }
    offset += size;
  }
  return offset;
}

void ContainerFromBuffer(QEN_ScriptContext* context, const Buffer& buffer, uint32_t offset) {
  const uint32_t end = buffer.GetSize();
  const uint8_t* data = buffer.GetData();
  for (QEN_ScriptObjectProperty* p : ContainerProperties(context)) {
    if (offset >= end) return;
    const int type = p->GetType();
    if (uint32_t width = FixedWidth(type)) {
      if (width > end - offset) return;
      uint64_t bits = 0;
      for (uint32_t i = 0; i < width; ++i) bits |= static_cast<uint64_t>(data[offset + i]) << (8 * i);
      SetFixed(*p, bits);
      offset += width;
    } else if (type == TYPE_STRING) {
      const void* zero = std::memchr(data + offset, 0, end - offset);
      if (!zero) return;  // no terminator before the end: refused
      uint32_t length = static_cast<uint32_t>(static_cast<const uint8_t*>(zero) - (data + offset));
      p->SetString(QEN_String(std::string(reinterpret_cast<const char*>(data + offset), length).c_str()));
      offset += length + 1;
    } else if (type == TYPE_BUFFER) {
      Buffer* own = p->GetBuffer();
      uint32_t size = own ? own->GetSize() : 0;
      if (size > end - offset) return;
      if (size) std::memcpy(own->GetData(), data + offset, size);
      offset += size;
    } else {
      Unexpected("Container_FromBuffer", type);
    }
  }
}
