// Developer exports: the language's vocabulary for tools. The listing goes
// to the engine log; the highlighter definition for the PSPad editor goes to
// its own file, leaving the game's log as it was.
#include <vector>

#include "foundation/files/file.h"
#include "foundation/files/file_system.h"
#include "foundation/core/log.h"
#include "script/runtime/native_library.h"
#include "script/compiler/script_compiler.h"
#include "script/runtime/qen_script.h"

namespace {

constexpr const char* kHighlighterFile = "vudoduzoz-pspad.ini";

constexpr const char* kSettings[] = {
    "; PSPad user HighLighter definition file",
    "[Settings]",
    "Name = VUDOduzoz",
    "HTMLGroup = 0",
    "Label = 1",
    "FileType = *.pi",
    "CommentString =",
    "SlashComment = 1",
    "CComment = 1",
    "SlashComment = 1",
    "Preprocessors = 1",
    "IndentChar =",
    "UnIndentChar =",
    "TabWidth = 4",
    "SingleQuote = 1",
    "DoubleQuote = 1",
    "EscString = 1",
    "KeyWordChars = -_",
    "CodeExplorer = ftCPP",
};

constexpr const char* kKeywordWords[] = {
    "_call",    "_change",   "_eval",   "_flushgarbage", "_get",      "_implements", "_instanceof",
    "_run",     "_set",      "_state",  "_unset",        "break",     "byte",        "call",
    "case",     "class",     "constants", "continue",    "default",   "defines",     "delete",
    "do",       "else",      "exit",    "externals",     "false",     "float",       "for",
    "function", "global",    "globals", "if",            "implements", "import",     "in",
    "int",      "list",      "native",  "namespace",     "new",       "null",        "package",
    "partial",  "pointer",   "private", "properties",    "protected", "public",      "rep",
    "return",   "select",    "sizeof",  "state",         "string",    "switch",      "this",
    "true",     "typeof",    "ubyte",   "uint",          "virtual",   "void",        "when",
    "while",
};
static_assert(sizeof(kKeywordWords) / sizeof(kKeywordWords[0]) == 64);

constexpr const char* kBanner = "==============================================";

// Every key of one table of every library, libraries in list order, each
// table in its own order.
std::vector<QEN_String> Names(const QEN_Script& script, bool constants) {
  std::vector<QEN_String> names;
  for (int32_t i = 0; i < script.GetLibraryCount(); ++i) {
    const NativeLibrary* library = script.GetLibrary(i);
    if (!library) continue;
    const QEN_HashTable& table = constants ? library->GetConstants() : library->GetFunctions();
    for (uint32_t n = 0; n < table.GetCount(); ++n)
      if (const QEN_HashEntry* entry = table.GetEntryAt(n)) names.push_back(entry->key);
  }
  return names;
}

}  // namespace

void QEN_Script::ExportListing() const {
  Log("%s", kBanner);
  Log("= CONSTANTS                                  =");
  Log("%s", kBanner);
  for (const QEN_String& name : Names(*this, true)) Log("%s=", name.CStr());
  Log("%s", kBanner);
  Log("= FUNCTIONS                                  =");
  Log("%s", kBanner);
  for (const QEN_String& name : Names(*this, false)) Log("%s=", name.CStr());
}

// Written with a file of its own: the log (and the run's "game_log.txt") is
// left alone.
bool QEN_Script::ExportHighlighter(const QEN_String& folder) const {
  File* file = FileSystemCreate(folder.CStr(), kHighlighterFile);
  if (!file) {
    Log("Can't create %s%s", folder.CStr(), kHighlighterFile);
    return false;
  }
  for (const char* line : kSettings) file->Printf("%s\r\n", line);
  file->Printf("[KeyWords]\r\n");
  for (const char* word : kKeywordWords) file->Printf("%s=\r\n", word);
  file->Printf("[ReservedWords]\r\n");
  for (const QEN_String& name : Names(*this, true)) file->Printf("%s=\r\n", name.CStr());
  file->Printf("[KeyWords2]\r\n");
  for (const QEN_String& name : Names(*this, false)) file->Printf("%s=\r\n", name.CStr());
  FileSystemClose(file);
  return true;
}
