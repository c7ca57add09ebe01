// The text and date work behind the String, StrCollection and SysTime natives:
// formatting with script values, splitting, message files, string
// collections and date objects with their text forms. The objects made here
// live in lists of their own until deleted or until the game's final step.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "foundation/core/handle_table.h"
#include "foundation/core/qen_string.h"
#include "foundation/files/file_system.h"

class QEN_Array;
class QEN_ScriptContext;
class QEN_ScriptValue;

// One conversion of the kinds c d u x f ld lu lf s (letters in either case,
// with flags, width and precision) applied to the value; "%%" is a literal.
// A format with no such conversion is returned unchanged; one with "%n", "*",
// a second conversion or any other conversion beside one of these gives "".
// At most 255 characters.
QEN_String FormatWithValue(const QEN_String& format, const QEN_ScriptValue* value);
// The arguments from first on in pairs (format, value); a last format without
// its value is formatted as with a null value (its conversion reads 0 or "").
QEN_String StringFormat(QEN_Array* arguments, int32_t first);

// Emits the pieces of text cut at any separator character, quoted runs kept
// whole without their quotes; with no separators every character is a piece.
// The piece handed to emit is its own: emit may take its characters.
void SplitText(const QEN_String& text, const QEN_String& separators, const QEN_String& quotes,
               const std::function<void(QEN_String&)>& emit);

// A message text: line n (1-based) of the file without its line end, or the
// whole file for n <= 0; 8-bit or UTF-16 (0xFEFF first) as the file is.
// False when the file does not open or holds 2 bytes or less.
bool LoadMessageText(const QEN_String& folder, const QEN_String& name, int32_t line, QEN_String& out);

// Lines of a message file up to its first empty line.
struct StrCollection {
  static constexpr uint64_t kTypeMask = 4ull << 32;
  std::vector<QEN_String> texts;
  EngineHandle handle = 0;
};
StrCollection* LoadStrCollection(const QEN_String& folder, const QEN_String& name, QEN_ScriptContext* context);
// Unlisted collections are left alone.
void DeleteStrCollection(StrCollection* collection);
StrCollection* FindStrCollection(EngineHandle handle);

struct SysTime {
  DateRecord date;
  EngineHandle handle = 0;
};
SysTime* NewSysTime(QEN_ScriptContext* context);
void DeleteSysTime(SysTime* time);
SysTime* FindSysTime(EngineHandle handle);

// Fields from pairs of tokens cut at "|/:- ": DD MM YYYY YY hh mm ss ms.
void SysTimeFromText(DateRecord& date, const QEN_String& format, const QEN_String& text);
// ddd DD mmm MM YYYY YY hh mm ss ms replaced in that order.
QEN_String SysTimeToString(const DateRecord& date, const QEN_String& format);

uint32_t TextObjectCount();
// The final step: every collection and date object still listed.
void FreeTextObjects();
