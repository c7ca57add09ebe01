// The XML natives: read-only documents parsed from a text or a File, walked
// element by element. Documents, elements and attributes resolve through the
// handle table; a document's nodes are unregistered with it, so a handle kept
// past XML_Close reports "<Kind> is Bad Pointer" instead of reaching freed memory.
#include "api/core/xml_natives.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "api/core/native_args.h"
#include "api/core/native_registrars.h"
#include "foundation/core/handle_table.h"
#include "foundation/core/log.h"
#include "foundation/files/file.h"
#include "script/runtime/script_host.h"
#include "script/runtime/script_types.h"

namespace {

constexpr uint64_t kXmlKindBit = 1ull << 35;
constexpr uint64_t kXmlDocumentMask = kXmlKindBit | (1ull << 37);
constexpr uint64_t kXmlElementMask = kXmlKindBit | (1ull << 1);
constexpr uint64_t kXmlAttributeMask = kXmlKindBit | (1ull << 39);
// A File read as a document is outside input: its size bounds the buffer.
constexpr int64_t kMaxXmlFile = 64ll << 20;
constexpr int kXmlReadPiece = 1024;

struct XmlDocument {
  tinyxml2::XMLDocument doc{true, tinyxml2::PRESERVE_WHITESPACE};
  EngineHandle handle = 0;
  // Every node handed to a script, once each, so closing drops them all.
  std::unordered_map<const void*, EngineHandle> nodes;
};

std::vector<XmlDocument*> g_xml_documents;

void DestroyXmlDocument(XmlDocument* d) {
  for (const auto& node : d->nodes) HandleUnregister(node.second);
  HandleUnregister(d->handle);
  delete d;
}

XmlDocument* DocumentOf(const tinyxml2::XMLNode* node) {
  const tinyxml2::XMLDocument* doc = node ? node->GetDocument() : nullptr;
  for (XmlDocument* d : g_xml_documents)
    if (&d->doc == doc) return d;
  return nullptr;
}

EngineHandle NodeHandle(XmlDocument* d, const void* node, uint64_t mask) {
  if (!d || !node) return 0;
  auto found = d->nodes.find(node);
  if (found != d->nodes.end()) return found->second;
  EngineHandle h = HandleRegister(const_cast<void*>(node), mask);
  if (h) d->nodes.emplace(node, h);
  return h;
}

QEN_ScriptValue* ReturnElement(QEN_ScriptContext* c, const tinyxml2::XMLElement* e) {
  return native_args::ReturnHandle(c, NodeHandle(DocumentOf(e), e, kXmlElementMask));
}

XmlDocument* DocumentArg(QEN_Array* a, QEN_ScriptContext* c) {
  return native_args::NullableObject<XmlDocument>(a, 0, c, kXmlDocumentMask, "XMLDocument");
}
tinyxml2::XMLElement* ElementArg(QEN_Array* a, QEN_ScriptContext* c) {
  return native_args::NullableObject<tinyxml2::XMLElement>(a, 0, c, kXmlElementMask, "XMLElement");
}
const tinyxml2::XMLAttribute* AttributeArg(QEN_Array* a, QEN_ScriptContext* c) {
  return native_args::NullableObject<tinyxml2::XMLAttribute>(a, 0, c, kXmlAttributeMask, "XMLAttribute");
}

QEN_ScriptValue* ReturnXmlText(QEN_ScriptContext* c, const char* text) {
  return native_args::ReturnText(c, QEN_String(text ? text : ""));
}

// The document on success; on a parse error the log line and nothing left allocated.
EngineHandle ParseDocument(const char* text, size_t length) {
  auto d = std::make_unique<XmlDocument>();
  if (d->doc.Parse(text, length) != tinyxml2::XML_SUCCESS) {
    Log("XML_Open :: Error Compiling XML (%d) :: %s", d->doc.ErrorLineNum(), d->doc.ErrorStr());
    return 0;
  }
  d->handle = HandleRegister(d.get(), kXmlDocumentMask);
  if (!d->handle) return 0;
  g_xml_documents.push_back(d.release());
  return g_xml_documents.back()->handle;
}

EngineHandle OpenXmlFile(File* file) {
  const int64_t size = file->GetSize();
  if (size < 0 || size > kMaxXmlFile) {
    Log("XML_Open :: Error Compiling XML (0) :: file too large");
    return 0;
  }
  const size_t capacity = static_cast<size_t>(size) + 1;
  std::vector<char> text(capacity + 1, 0);
  size_t length = 0;
  while (!file->IsEOF() && length + 1 < capacity) {
    const int room = static_cast<int>(std::min<size_t>(kXmlReadPiece, capacity - length));
    const int got = file->ReadTextBuffer(text.data() + length, room, false);
    if (got <= 0) break;
    length += static_cast<size_t>(got);
  }
  return ParseDocument(text.data(), length);
}

QEN_ScriptValue* XML_Open(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_ScriptValue* source = native_args::Value(a, 0);
  if (source && source->GetType() == TYPE_POINTER) {
    const EngineHandle h = source->GetPointerHandle();
    if (!h) {
      ReportScriptError(c, "File handle is NULL");
      return native_args::ReturnHandle(c, 0);
    }
    auto* file = static_cast<File*>(HandleLookup(h, File::kTypeMask));
    if (!file) {
      ReportScriptError(c, "File is Bad Pointer");
      return native_args::ReturnHandle(c, 0);
    }
    return native_args::ReturnHandle(c, OpenXmlFile(file));
  }
  // Wide texts are handed over as UTF-8; 8-bit ones byte for byte.
  QEN_String text = native_args::Text(a, 0);
  if (text.IsWide()) text = text.ToUTF8();
  return native_args::ReturnHandle(c, ParseDocument(text.CStr(), static_cast<size_t>(text.GetLength())));
}

QEN_ScriptValue* XML_Close(QEN_Array* a, QEN_ScriptContext*) {
  // A closed or foreign handle is simply not in the list.
  auto* d = static_cast<XmlDocument*>(HandleLookup(native_args::Handle(a, 0), kXmlDocumentMask));
  auto found = std::find(g_xml_documents.begin(), g_xml_documents.end(), d);
  if (!d || found == g_xml_documents.end()) return nullptr;
  g_xml_documents.erase(found);
  DestroyXmlDocument(d);
  return nullptr;
}

QEN_ScriptValue* XML_GetRootElement(QEN_Array* a, QEN_ScriptContext* c) {
  XmlDocument* d = DocumentArg(a, c);
  return ReturnElement(c, d ? d->doc.FirstChildElement() : nullptr);
}

QEN_ScriptValue* XML_FirstElement(QEN_Array* a, QEN_ScriptContext* c) {
  tinyxml2::XMLElement* e = ElementArg(a, c);
  return ReturnElement(c, e ? e->FirstChildElement() : nullptr);
}

QEN_ScriptValue* XML_NextElement(QEN_Array* a, QEN_ScriptContext* c) {
  tinyxml2::XMLElement* e = ElementArg(a, c);
  return ReturnElement(c, e ? e->NextSiblingElement() : nullptr);
}

QEN_ScriptValue* XML_FirstAttribute(QEN_Array* a, QEN_ScriptContext* c) {
  tinyxml2::XMLElement* e = ElementArg(a, c);
  const tinyxml2::XMLAttribute* first = e ? e->FirstAttribute() : nullptr;
  return native_args::ReturnHandle(c, NodeHandle(DocumentOf(e), first, kXmlAttributeMask));
}

QEN_ScriptValue* XML_NextAttribute(QEN_Array* a, QEN_ScriptContext* c) {
  const tinyxml2::XMLAttribute* at = AttributeArg(a, c);
  const tinyxml2::XMLAttribute* next = at ? at->Next() : nullptr;
  // An attribute does not know its element: find its document by the handle it came from.
  XmlDocument* owner = nullptr;
  if (next) {
    for (XmlDocument* d : g_xml_documents)
      if (d->nodes.count(at)) owner = d;
  }
  return native_args::ReturnHandle(c, NodeHandle(owner, next, kXmlAttributeMask));
}

QEN_ScriptValue* XML_GetElementValue(QEN_Array* a, QEN_ScriptContext* c) {
  tinyxml2::XMLElement* e = ElementArg(a, c);
  return ReturnXmlText(c, e ? e->Value() : nullptr);
}

QEN_ScriptValue* XML_GetElementText(QEN_Array* a, QEN_ScriptContext* c) {
  tinyxml2::XMLElement* e = ElementArg(a, c);
  return ReturnXmlText(c, e ? e->GetText() : nullptr);
}

QEN_ScriptValue* XML_GetAttributeValue(QEN_Array* a, QEN_ScriptContext* c) {
  const tinyxml2::XMLAttribute* at = AttributeArg(a, c);
  return ReturnXmlText(c, at ? at->Value() : nullptr);
}

QEN_ScriptValue* XML_GetAttributeName(QEN_Array* a, QEN_ScriptContext* c) {
  const tinyxml2::XMLAttribute* at = AttributeArg(a, c);
  return ReturnXmlText(c, at ? at->Name() : nullptr);
}

QEN_ScriptValue* XML_GetKey(QEN_Array* a, QEN_ScriptContext* c) {
  tinyxml2::XMLElement* e = ElementArg(a, c);
  const QEN_String name = native_args::Text(a, 1);
  const QEN_String attribute = native_args::Text(a, 2);
  for (; e; e = e->NextSiblingElement()) {
    if (TextCompareNoCase(e->Value(), name.CStr()) != 0) continue;
    if (attribute.IsEmpty()) return ReturnXmlText(c, e->Value());
    for (const tinyxml2::XMLAttribute* at = e->FirstAttribute(); at; at = at->Next())
      if (TextCompareNoCase(at->Name(), attribute.CStr()) == 0) return ReturnXmlText(c, at->Value());
  }
  return ReturnXmlText(c, nullptr);
}

}  // namespace

uint32_t XMLDocumentCount() { return static_cast<uint32_t>(g_xml_documents.size()); }

void CloseXMLDocuments() {
  while (!g_xml_documents.empty()) {
    XmlDocument* d = g_xml_documents.back();
    g_xml_documents.pop_back();
    DestroyXmlDocument(d);
  }
}

void RegisterXMLNatives(NativeLibrary* library) {
  struct Row {
    const char* name;
    NativeCallback callback;
    int32_t min_args, max_args, type;
  };
  static const Row kRows[] = {
      {"XML_Open", XML_Open, 1, 1, TYPE_POINTER},
      {"XML_Close", XML_Close, 1, 1, TYPE_VOID},
      {"XML_GetRootElement", XML_GetRootElement, 1, 1, TYPE_POINTER},
      {"XML_FirstElement", XML_FirstElement, 1, 1, TYPE_POINTER},
      {"XML_NextElement", XML_NextElement, 1, 1, TYPE_POINTER},
      {"XML_FirstAttribute", XML_FirstAttribute, 1, 1, TYPE_POINTER},
      {"XML_NextAttribute", XML_NextAttribute, 1, 1, TYPE_POINTER},
      {"XML_GetElementValue", XML_GetElementValue, 1, 1, TYPE_STRING},
      {"XML_GetElementText", XML_GetElementText, 1, 1, TYPE_STRING},
      {"XML_GetAttributeValue", XML_GetAttributeValue, 1, 1, TYPE_STRING},
      {"XML_GetAttributeName", XML_GetAttributeName, 1, 1, TYPE_STRING},
      {"XML_GetKey", XML_GetKey, 3, 3, TYPE_STRING},
  };
  for (const Row& row : kRows)
    native_args::Register(library, row.name, row.callback, row.min_args, row.max_args, row.type);
}
