// The String family: formatting, message texts, slicing, searching, splitting,
// comparison, a fuzzy matcher and the text encodings. Texts are read with the
// converting getter, so numbers are taken as their text.
#include <algorithm>
#include <cstring>
#include <string>

#include "api/core/native_args.h"
#include "api/core/native_registrars.h"
#include "api/core/script_containers.h"
#include "api/core/system_host.h"
#include "api/core/text_backends.h"
#include "foundation/text/url_encoding.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/script_types.h"

namespace {

using native_args::Int;
using native_args::ReturnInt;
using native_args::ReturnText;
using native_args::Text;

// No text a script asks for by size is longer.
constexpr int64_t kMaxTextSize = 64ll << 20;
constexpr int32_t kDirectoryMessage = 10;

int32_t ArgCount(QEN_Array* a) { return a ? static_cast<int32_t>(a->GetCount()) : 0; }
int32_t OptInt(QEN_Array* a, int32_t i, int32_t fallback) { return ArgCount(a) > i ? Int(a, i) : fallback; }
QEN_String Narrow(QEN_String text) {
  if (text.IsWide()) text.ToNarrow();
  return text;
}
QEN_String MessageFolder() {
  SystemHost* host = GetSystemHost();
  return host ? host->GetDirectory(kDirectoryMessage) : QEN_String();
}

QEN_ScriptValue* String_Format(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_ScriptValue* v = NewScriptValueFor(c);
  if (v) v->SetString(StringFormat(a, 0));  // the made text moves in
  return v;
}

QEN_ScriptValue* String_Load(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_String out;
  LoadMessageText(MessageFolder(), Text(a, 0), OptInt(a, 1, 0), out);
  return ReturnText(c, out);
}

QEN_ScriptValue* String_New(QEN_Array* a, QEN_ScriptContext* c) {
  int32_t n = Int(a, 0);
  QEN_String out;
  if (n > 0 && n <= kMaxTextSize) {
    if (OptInt(a, 1, 0))
      out.ReserveWide(n);
    else
      out.Reserve(n);
  }
  return ReturnText(c, out);
}

QEN_ScriptValue* String_Copy(QEN_Array* a, QEN_ScriptContext* c) {
  int32_t n = Int(a, 1);
  if (n < 0 || n > kMaxTextSize) return ReturnText(c, QEN_String());
  QEN_String text = Narrow(Text(a, 0));
  std::string out(static_cast<size_t>(n), ' ');
  std::memcpy(out.data(), text.CStr(), std::min<size_t>(static_cast<size_t>(n), text.GetLength()));
  return ReturnText(c, QEN_String(out.c_str()));
}

QEN_ScriptValue* String_Fill(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_String text = Text(a, 0);
  uint32_t count = native_args::UInt(a, 1);
  QEN_String out;
  if (count && !text.IsEmpty() && static_cast<int64_t>(count) * text.GetLength() <= kMaxTextSize) {
    for (uint32_t i = 0; i < count; ++i) out.AppendGrowing(text);
  }
  return ReturnText(c, out);
}

QEN_ScriptValue* String_SubStr(QEN_Array* a, QEN_ScriptContext* c) {
  return ReturnText(c, Text(a, 0).Mid(Int(a, 1), static_cast<int32_t>(native_args::UInt(a, 2))));
}
QEN_ScriptValue* String_Left(QEN_Array* a, QEN_ScriptContext* c) { return ReturnText(c, Text(a, 0).Left(Int(a, 1))); }
QEN_ScriptValue* String_Right(QEN_Array* a, QEN_ScriptContext* c) { return ReturnText(c, Text(a, 0).Right(Int(a, 1))); }
QEN_ScriptValue* String_LTrim(QEN_Array* a, QEN_ScriptContext* c) { return ReturnText(c, Text(a, 0).TrimLeft()); }
QEN_ScriptValue* String_RTrim(QEN_Array* a, QEN_ScriptContext* c) { return ReturnText(c, Text(a, 0).TrimRight()); }
QEN_ScriptValue* String_Trim(QEN_Array* a, QEN_ScriptContext* c) { return ReturnText(c, Text(a, 0).RemoveSpaces()); }
QEN_ScriptValue* String_UpperCase(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_String text = Text(a, 0);
  text.ToUpper();
  return ReturnText(c, text);
}
QEN_ScriptValue* String_LowerCase(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_String text = Text(a, 0);
  text.ToLower();
  return ReturnText(c, text);
}
QEN_ScriptValue* String_IsUnicode(QEN_Array* a, QEN_ScriptContext* c) {
  return native_args::ReturnBool(c, Text(a, 0).IsWide());
}

void SplitArguments(QEN_Array* a, const std::function<void(QEN_String&)>& emit) {
  QEN_String text_scratch, separators_scratch, quotes_scratch;
  const QEN_String& text = native_args::TextView(a, 0, text_scratch);
  if (ArgCount(a) <= 1) separators_scratch = "|,";
  const QEN_String& separators =
      ArgCount(a) > 1 ? native_args::TextView(a, 1, separators_scratch) : separators_scratch;
  const QEN_String& quotes = ArgCount(a) > 2 ? native_args::TextView(a, 2, quotes_scratch) : quotes_scratch;
  SplitText(text, separators, quotes, emit);
}

QEN_ScriptValue* String_ToArray(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_ArrayClass* array = NewScriptArray(c);
  if (!array) return native_args::ReturnHandle(c, 0);
  SplitArguments(a, [array, c](const QEN_String& piece) {
    QEN_ScriptValue* v = c->NewValue();
    if (!v) return;
    v->SetString(piece);
    if (array->Push(v) < 0) HandScriptValueTo(c, v);
  });
  return native_args::ReturnHandle(c, array->GetHandle());
}

QEN_ScriptValue* String_ToList(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_ScriptList* list;
  QEN_ScriptValue* result = native_args::ReturnList(c, &list);
  SplitArguments(a, [list, c](QEN_String& piece) {
    if (!list) return;
    QEN_ScriptValue* v = NewScriptValueFor(c);
    if (!v) return;
    v->SetString(std::move(piece));
    if (list->Push(v) < 0) ReleaseScriptValue(v);
  });
  return result;
}

QEN_ScriptValue* String_FindStr(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_String text = Text(a, 0), search = Text(a, 1);
  int32_t start = OptInt(a, 3, 0);
  if (text.IsEmpty() || search.IsEmpty() || start < 0 || start >= text.GetLength()) return ReturnInt(c, 0);
  return ReturnInt(c, text.Find(search, OptInt(a, 2, 0) != 0, start, OptInt(a, 4, 0) != 0));
}

QEN_ScriptValue* String_Count(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_String text = Text(a, 0);
  QEN_ScriptValue* what = native_args::Value(a, 1);
  if (what && what->GetType() == TYPE_STRING) {
    QEN_String search = Text(a, 1);
    return ReturnInt(c, search.IsEmpty() ? 0 : text.Count(search, 0, text.GetLength()));
  }
  int32_t code = Int(a, 1);
  int found = 0;
  for (int i = 0; i < text.GetLength(); ++i) {
    int32_t unit = text.IsWide() ? text.GetWideText()[i] : static_cast<uint8_t>(text.GetText()[i]);
    int32_t signed_unit = text.IsWide() ? unit : static_cast<int8_t>(text.GetText()[i]);
    if (unit == code || signed_unit == code) ++found;
  }
  return ReturnInt(c, found);
}

QEN_ScriptValue* String_Replace(QEN_Array* a, QEN_ScriptContext* c) {
  return ReturnText(c, Text(a, 0).Replace(Text(a, 1), Text(a, 2), OptInt(a, 3, 0), OptInt(a, 4, 0) != 0, "0123456789"));
}

uint8_t FoldByte(uint8_t b) { return b >= 'A' && b <= 'Z' ? static_cast<uint8_t>(b + 32) : b; }

int32_t CompareTexts(const QEN_String& first, QEN_String second, bool ignore_case) {
  if (!first.IsWide()) {
    second = Narrow(second);
    const char* x = first.CStr();
    const char* y = second.CStr();
    for (;; ++x, ++y) {
      uint8_t p = static_cast<uint8_t>(*x), q = static_cast<uint8_t>(*y);
      if (ignore_case) p = FoldByte(p), q = FoldByte(q);
      if (p != q || p == 0) return static_cast<int8_t>(p) - static_cast<int8_t>(q);
    }
  }
  if (!second.IsWide()) second.ToWide();
  const char16_t* x = first.WCStr();
  const char16_t* y = second.WCStr();
  for (;; ++x, ++y) {
    if (ignore_case) {
      auto p = FoldByte(static_cast<uint8_t>(*x)), q = FoldByte(static_cast<uint8_t>(*y));
      if (p != q || *x == 0 || *y == 0) return static_cast<int16_t>(p - q);
    } else if (*x != *y || *x == 0) {
      return *x < *y ? -1 : *x > *y ? 1 : 0;
    }
  }
}

QEN_ScriptValue* String_Compare(QEN_Array* a, QEN_ScriptContext* c) {
  return ReturnInt(c, CompareTexts(Text(a, 0), Text(a, 1), false));
}
QEN_ScriptValue* String_CompareIgnoreCase(QEN_Array* a, QEN_ScriptContext* c) {
  return ReturnInt(c, CompareTexts(Text(a, 0), Text(a, 1), true));
}

QEN_ScriptValue* String_GetToken(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_String text = Text(a, 0);
  int32_t position = Int(a, 1), next = -1;
  QEN_String token;
  if (position < text.GetLength()) token = text.GetToken(position, Text(a, 2), next);
  QEN_ScriptList* list;
  QEN_ScriptValue* result = native_args::ReturnList(c, &list);
  ScriptList_AddString(token, list, c);
  ScriptList_AddInt(next, list, c);
  return result;
}

QEN_ScriptValue* String_ToURL(QEN_Array* a, QEN_ScriptContext* c) {
  return ReturnText(c, URLEncodeString(Narrow(Text(a, 0))));
}
QEN_ScriptValue* String_FromURL(QEN_Array* a, QEN_ScriptContext* c) {
  return ReturnText(c, URLDecodeString(Narrow(Text(a, 0))));
}
QEN_ScriptValue* String_ToHTML(QEN_Array* a, QEN_ScriptContext* c) {
  return ReturnText(c, Narrow(Text(a, 0)).EncodeHTML());
}
QEN_ScriptValue* String_FromHTML(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_String text = Narrow(Text(a, 0)), out;
  out.DecodeHTML(text.CStr(), text.GetLength());
  return ReturnText(c, out);
}
QEN_ScriptValue* String_ToUTF8(QEN_Array* a, QEN_ScriptContext* c) { return ReturnText(c, Text(a, 0).ToUTF8()); }
QEN_ScriptValue* String_FromUTF8(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_String text = Narrow(Text(a, 0)), out;
  out.FromUTF8(text.CStr(), text.GetLength());
  if (out.IsSingleByte()) out.ToNarrow();
  return ReturnText(c, out);
}
QEN_ScriptValue* String_ToUNICODE(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_String text = Text(a, 0);
  if (!text.IsWide()) text.ToWide();
  return ReturnText(c, text);
}
QEN_ScriptValue* String_FromUNICODE(QEN_Array* a, QEN_ScriptContext* c) { return ReturnText(c, Narrow(Text(a, 0))); }
QEN_ScriptValue* String_ToHEX(QEN_Array* a, QEN_ScriptContext* c) {
  return ReturnText(c, Narrow(Text(a, 0)).EncodeHex());
}
QEN_ScriptValue* String_FromHEX(QEN_Array* a, QEN_ScriptContext* c) {
  return ReturnText(c, Narrow(Text(a, 0)).DecodeHex());
}
QEN_ScriptValue* String_ToBase64(QEN_Array* a, QEN_ScriptContext* c) {
  return ReturnText(c, Narrow(Text(a, 0)).EncodeBase64());
}
QEN_ScriptValue* String_FromBase64(QEN_Array* a, QEN_ScriptContext* c) {
  return ReturnText(c, Narrow(Text(a, 0)).DecodeBase64());
}

QEN_ScriptValue* String_ToBuffer(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_String text = Narrow(Text(a, 0));
  bool terminator = OptInt(a, 1, 1) != 0;
  uint32_t n = static_cast<uint32_t>(text.GetLength()) + (terminator ? 1 : 0);
  Buffer* buffer = n ? NewScriptBuffer(n, c) : nullptr;
  if (!buffer) return native_args::ReturnHandle(c, 0);
  if (text.GetLength()) std::memcpy(buffer->GetData(), text.CStr(), static_cast<size_t>(text.GetLength()));
  return native_args::ReturnHandle(c, buffer->GetHandle());
}

// The fuzzy matcher's walk, over bytes; lengths are clamped to the texts.
QEN_ScriptValue* String_FuzzyMatch(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_String pattern = Narrow(Text(a, 0)), text = Narrow(Text(a, 2));
  int32_t pattern_length = std::clamp(Int(a, 1), 0, pattern.GetLength());
  int32_t text_length = std::clamp(Int(a, 3), 0, text.GetLength());
  const char* p = pattern.CStr();
  const char* t = text.CStr();
  int32_t score = 0, index = 0, run = 0;
  bool previous_matched = false, previous_separator = true;
  bool have_best = false;
  char best_char = 0;
  int32_t best_position = 0, best_score = 0;
  std::vector<int32_t> matched;
  for (int32_t i = 0; i < text_length; ++i) {
    char tc = t[i];
    char pc = index < pattern_length ? p[index] : 0;
    bool next_match = pc != 0 && pc == tc;
    bool rematch = have_best && best_char == tc;
    if (have_best && (next_match || (pc != 0 && pc == best_char))) {
      score += best_score;
      matched.push_back(best_position);
      have_best = false;
      best_score = 0;
    }
    if (next_match || rematch) {
      int32_t bonus = 0;
      if (index == 0) {
        score += std::max(-3 * i, -9);
        if (i == 0) bonus = 10;
      }
      if (previous_matched) {
        int32_t r = rematch ? 0 : run;
        bonus += 15 * r;
        run = r + 1;
      } else {
        run = 1;
        bonus += 2;
      }
      if (previous_separator) bonus += 5;
      if (next_match) ++index;
      if (bonus >= best_score) {
        if (have_best) score -= 1;
        have_best = true;
        best_char = tc;
        best_position = i;
        best_score = bonus;
      }
      previous_matched = true;
    } else {
      score -= 1;
      previous_matched = false;
      run = 0;
    }
    previous_separator = tc == '_' || tc == ' ';
  }
  if (have_best) {
    score += best_score;
    matched.push_back(best_position);
  }
  QEN_ScriptList* list;
  QEN_ScriptValue* result = native_args::ReturnList(c, &list);
  ScriptList_AddBool(index == pattern_length, list, c);
  ScriptList_AddInt(score, list, c);
  QEN_ScriptList* positions = ScriptList_AddList(list, c);
  for (int32_t position : matched) ScriptList_AddInt(position, positions, c);
  return result;
}

}  // namespace

void RegisterStringNatives(NativeLibrary* library) {
  struct Row {
    const char* name;
    NativeCallback callback;
    int32_t min_args, max_args, type;
  };
  static const Row kRows[] = {
      {"String_Format", String_Format, 0, -1, TYPE_STRING},
      {"String_Load", String_Load, 1, 2, TYPE_STRING},
      {"String_New", String_New, 1, 2, TYPE_STRING},
      {"String_Copy", String_Copy, 2, 2, TYPE_STRING},
      {"String_SubStr", String_SubStr, 3, 3, TYPE_STRING},
      {"String_LTrim", String_LTrim, 1, 1, TYPE_STRING},
      {"String_RTrim", String_RTrim, 1, 1, TYPE_STRING},
      {"String_Trim", String_Trim, 1, 1, TYPE_STRING},
      {"String_ToArray", String_ToArray, 1, 3, TYPE_POINTER},
      {"String_ToList", String_ToList, 1, 3, TYPE_LIST_VALUES},
      {"String_FindStr", String_FindStr, 2, 5, TYPE_INT},
      {"String_UpperCase", String_UpperCase, 1, 1, TYPE_STRING},
      {"String_LowerCase", String_LowerCase, 1, 1, TYPE_STRING},
      {"String_ToBuffer", String_ToBuffer, 1, 2, TYPE_POINTER},
      {"String_Replace", String_Replace, 3, 5, TYPE_STRING},
      {"String_Compare", String_Compare, 2, 2, TYPE_INT},
      {"String_CompareIgnoreCase", String_CompareIgnoreCase, 2, 2, TYPE_INT},
      {"String_Left", String_Left, 2, 2, TYPE_STRING},
      {"String_Right", String_Right, 2, 2, TYPE_STRING},
      {"String_GetToken", String_GetToken, 3, 3, TYPE_LIST_VALUES},
      {"String_ToURL", String_ToURL, 1, 1, TYPE_STRING},
      {"String_ToHTML", String_ToHTML, 1, 1, TYPE_STRING},
      {"String_ToUTF8", String_ToUTF8, 1, 1, TYPE_STRING},
      {"String_ToUNICODE", String_ToUNICODE, 1, 1, TYPE_STRING},
      {"String_ToHEX", String_ToHEX, 1, 1, TYPE_STRING},
      {"String_ToBase64", String_ToBase64, 1, 1, TYPE_STRING},
      {"String_FromURL", String_FromURL, 1, 1, TYPE_STRING},
      {"String_FromUTF8", String_FromUTF8, 1, 1, TYPE_STRING},
      {"String_FromHTML", String_FromHTML, 1, 1, TYPE_STRING},
      {"String_FromUNICODE", String_FromUNICODE, 1, 1, TYPE_STRING},
      {"String_FromHEX", String_FromHEX, 1, 1, TYPE_STRING},
      {"String_FromBase64", String_FromBase64, 1, 1, TYPE_STRING},
      {"String_IsUnicode", String_IsUnicode, 1, 1, TYPE_BOOL},
      {"String_Fill", String_Fill, 2, 2, TYPE_STRING},
      {"String_Count", String_Count, 2, 2, TYPE_INT},
      {"String_FuzzyMatch", String_FuzzyMatch, 4, 4, TYPE_LIST_VALUES},
  };
  for (const Row& row : kRows)
    native_args::Register(library, row.name, row.callback, row.min_args, row.max_args, row.type);
}
