// The regular-expression natives. A pattern the library rejects gives a null
// handle and a log line; no exception of the library (bad pattern, complexity,
// memory) leaves a native: a failed match is an empty list, a failed replace
// the empty text. A null, stale or foreign handle gives the same results,
// and so does a text longer than kMaxRegexText.
#include "api/core/regex_natives.h"

#include <exception>
#include <regex>
#include <new>
#include <string>

#include "api/core/native_args.h"
#include "foundation/core/handle_table.h"
#include "foundation/core/log.h"
#include "script/runtime/qen_script_list.h"

namespace regex_natives {

namespace rc = std::regex_constants;
using native_args::ReturnList;
using native_args::ReturnText;

rc::syntax_option_type SyntaxOptions(uint32_t bits);
rc::match_flag_type MatchFlags(uint32_t bits);

namespace {

// The library's matcher recurses once per character: a longer text would
// overflow the stack (of the loader's thread too), so it is refused.
constexpr size_t kMaxRegexText = 1024;

// A kind of its own, so that no other handle resolves as a pattern.
constexpr uint64_t kRegexTypeMask = (1ull << 2) | (1ull << 3);

struct ScriptRegex {
  ~ScriptRegex() { HandleUnregister(handle); }
  std::regex pattern;
  EngineHandle handle = 0;
};

ScriptRegex* Resolve(QEN_Array* a) {
  return static_cast<ScriptRegex*>(HandleLookup(native_args::UInt(a, 0), kRegexTypeMask));
}

// Texts are 8-bit and end at their first NUL; a wide text keeps the low byte
// of each character.
std::string NarrowText(QEN_Array* a, int32_t i) {
  QEN_String text = native_args::Text(a, i);
  if (text.IsWide()) text.ToNarrow();
  return std::string(text.CStr());
}

QEN_ScriptValue* MatchOrSearch(QEN_Array* a, QEN_ScriptContext* c, bool whole) {
  QEN_ScriptList* list;
  QEN_ScriptValue* v = ReturnList(c, &list);
  ScriptRegex* r = Resolve(a);
  if (!r || !list) return v;
  std::string text = NarrowText(a, 1);
  if (text.size() > kMaxRegexText) {
    Log("Regex: text of %zu characters refused", text.size());
    return v;
  }
  rc::match_flag_type flags = MatchFlags(native_args::UInt(a, 2));
  try {
    std::smatch m;
    bool found = whole ? std::regex_match(text, m, r->pattern, flags) : std::regex_search(text, m, r->pattern, flags);
    if (!found) return v;
    for (size_t i = 0; i < m.size(); ++i) {
      QEN_ScriptList* entry = ScriptList_AddList(list, c);
      ScriptList_AddString(QEN_String(m[i].str().c_str()), entry, c);
      ScriptList_AddInt(static_cast<int32_t>(m.position(i)), entry, c);
    }
  } catch (const std::exception& e) {
    Log("Regex: %s", e.what());
  }
  return v;
}

}  // namespace

// The script's REGEX_* bits in the standard library's own terms: the bits are
// another library's and are never passed through. Several grammar bits: the
// lowest wins; none: ECMAScript.
rc::syntax_option_type SyntaxOptions(uint32_t bits) {
  static const struct {
    uint32_t bit;
    rc::syntax_option_type option;
  } kGrammars[] = {{1, rc::ECMAScript}, {2, rc::basic}, {4, rc::extended},
                   {8, rc::awk},        {16, rc::grep}, {32, rc::egrep}};
  rc::syntax_option_type options = rc::ECMAScript;
  for (const auto& g : kGrammars) {
    if (bits & g.bit) {
      options = g.option;
      break;
    }
  }
  if (bits & 256) options |= rc::icase;
  if (bits & 512) options |= rc::nosubs;
  if (bits & 1024) options |= rc::optimize;
  if (bits & 2048) options |= rc::collate;
  return options;
}

// Match and format bits. REGEX_MATCH_PREVAVAIL is dropped: every search
// starts at the text's first character, before which nothing may be read.
rc::match_flag_type MatchFlags(uint32_t bits) {
  static const struct {
    uint32_t bit;
    rc::match_flag_type flag;
  } kFlags[] = {{1, rc::match_not_bol},          {2, rc::match_not_eol},    {4, rc::match_not_bow},
                {8, rc::match_not_eow},          {16, rc::match_any},       {32, rc::match_not_null},
                {64, rc::match_continuous},      {1024, rc::format_sed},    {2048, rc::format_no_copy},
                {4096, rc::format_first_only}};
  rc::match_flag_type flags = rc::match_default;
  for (const auto& f : kFlags) {
    if (bits & f.bit) flags |= f.flag;
  }
  return flags;
}

QEN_ScriptValue* Regex_New(QEN_Array* a, QEN_ScriptContext* c) {
  std::string pattern = NarrowText(a, 0);
  uint32_t options = a && a->GetCount() > 1 ? native_args::UInt(a, 1) : 1u;
  ScriptRegex* r = new (std::nothrow) ScriptRegex;
  if (r) {
    try {
      r->pattern.assign(pattern, SyntaxOptions(options));
      r->handle = HandleRegister(r, kRegexTypeMask);
    } catch (const std::exception&) {
      Log("Regex_New: pattern \"%s\" refused", pattern.c_str());
    }
    if (!r->handle) {
      delete r;
      r = nullptr;
    }
  }
  QEN_ScriptValue* v = NewScriptValueFor(c);
  if (v) v->SetPointer(nullptr, r ? r->handle : 0, QEN_String());
  return v;
}

QEN_ScriptValue* Regex_Delete(QEN_Array* a, QEN_ScriptContext*) {
  delete Resolve(a);
  return nullptr;
}

QEN_ScriptValue* Regex_Match(QEN_Array* a, QEN_ScriptContext* c) { return MatchOrSearch(a, c, true); }

QEN_ScriptValue* Regex_Search(QEN_Array* a, QEN_ScriptContext* c) { return MatchOrSearch(a, c, false); }

QEN_ScriptValue* Regex_Replace(QEN_Array* a, QEN_ScriptContext* c) {
  ScriptRegex* r = Resolve(a);
  if (!r) return ReturnText(c, QEN_String());
  std::string text = NarrowText(a, 1);
  if (text.size() > kMaxRegexText) {
    Log("Regex: text of %zu characters refused", text.size());
    return ReturnText(c, QEN_String());
  }
  std::string format = NarrowText(a, 2);
  std::string result;
  try {
    result = std::regex_replace(text, r->pattern, format, MatchFlags(native_args::UInt(a, 3)));
  } catch (const std::exception& e) {
    Log("Regex_Replace: %s", e.what());
    result.clear();
  }
  return ReturnText(c, QEN_String(result.c_str()));
}

}  // namespace regex_natives
