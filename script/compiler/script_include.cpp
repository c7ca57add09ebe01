// #include and #filetolist: another file's text (or its bytes as a list
// literal) is spliced into the source in place of the directive's line, and
// the line map says that the new lines came from that file.
#include <string>

#include "foundation/files/file.h"
#include "script/compiler/script_compiler.h"
#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/script_host.h"
#include "script/compiler/script_parser_internal.h"

namespace {

// Longest line piece of an included text (the line reader's limit less its
// terminator).
constexpr int32_t kIncludeLineLimit = 1023;
// #filetolist turns each byte into up to five characters; larger files are
// refused rather than made into a list nobody can compile.
constexpr int64_t kMaxListFileSize = int64_t{8} << 20;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool HasParentStep(const QEN_String& name) {
  std::string text = name.CStr();
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = start;
    while (end < text.size() && !IsSeparator(text[end])) ++end;
    if (text.compare(start, end - start, "..") == 0) return true;
    start = end + 1;
  }
  return false;
}

// The text line by line, each line (cut into pieces of the limit) ended by
// CR LF; the count is the number of lines plus one.
QEN_String SpliceLines(const QEN_String& content, int32_t* count) {
  std::string out;
  const char* p = content.CStr();
  int32_t length = content.GetLength();
  int32_t lines = 0;
  int32_t i = 0;
  while (i < length) {
    int32_t end = i;
    while (end < length && p[end] != '\r' && p[end] != '\n') ++end;
    int32_t start = i;
    do {
      int32_t piece = end - start < kIncludeLineLimit ? end - start : kIncludeLineLimit;
      out.append(p + start, static_cast<size_t>(piece));
      out += "\r\n";
      ++lines;
      start += piece;
    } while (start < end);
    i = end;
    if (i < length && p[i] == '\r') ++i;
    if (i < length && p[i] == '\n' && (i == end || p[i - 1] == '\r')) ++i;
  }
  *count = lines + 1;
  QEN_String text;
  script_parser::SetTextBytes(text, out.data(), static_cast<uint32_t>(out.size()));
  return text;
}

QEN_String ByteList(const QEN_String& content) {
  std::string out = "[";
  const char* p = content.CStr();
  for (int32_t i = 0; i < content.GetLength(); ++i) {
    if (i) out += ", ";
    out += std::to_string(static_cast<unsigned>(static_cast<uint8_t>(p[i])));
  }
  out += "];";
  QEN_String text;
  script_parser::SetTextBytes(text, out.data(), static_cast<uint32_t>(out.size()));
  return text;
}

}  // namespace

// The folder and file an include names. Run-time compiles take only relative
// names inside the game's file system.
bool ScriptCompiler::ResolveIncludeName(const QEN_String& raw, QEN_String& folder, QEN_String& name) {
  const char* text = raw.CStr();
  int32_t length = raw.GetLength();
  bool drive = length >= 2 && text[1] == ':';
  bool rooted = IsSeparator(text[0]);
  if (state_.runtime_compile && (drive || rooted || HasParentStep(raw))) return false;
  int32_t last_separator = -1;
  for (int32_t i = 0; i < length; ++i)
    if (IsSeparator(text[i])) last_separator = i;
  bool has_extension = raw.FindChar('.', last_separator + 1) >= 0;
  if (has_extension) {
    if (drive || rooted) {
      SplitPath(raw, folder, name);
    } else {
      folder = program.default_script_folder_;
      name = raw;
    }
    return true;
  }
  folder = program.default_script_folder_;
  QEN_ScriptObject* script_class = state_.lexer.current_class;
  QEN_HashTable* files = GetPackageFileTable();
  if (script_class && files) {
    QEN_String key = program.package_prefix_ + script_class->GetPackage() + QEN_String(":") + raw;
    if (auto* package_folder = static_cast<QEN_String*>(files->Find(key))) folder = *package_folder;
  }
  name = raw + QEN_String(".pi");
  return true;
}

void ScriptCompiler::IncludeFile(int32_t mode) {
  int32_t line = state_.directive_line;
  QEN_String raw;
  if (OnDirectiveLine()) {
    SkipSpaces();
    state_.lexer.token.text.Clear();
    ReadDirectiveRest(0);
    raw = state_.lexer.token.text.TrimLeft().TrimRight().Replace(QEN_String("\""), QEN_String(""));
  }
  QEN_String folder;
  QEN_String name;
  if (raw.IsEmpty() || !ResolveIncludeName(raw, folder, name)) {
    ReportDirectiveMessage(90, raw.CStr(), false);
    return;
  }
  File* stream = program.OpenFile(folder, name);
  if (!stream) {
    ReportDirectiveMessage(90, raw.CStr(), false);
    return;
  }
  QEN_String content;
  uint32_t magic = 0;
  bool read = (mode != 2 || stream->GetSize() <= kMaxListFileSize) && ReadTextForm(stream, content, &magic);
  program.CloseFile(stream);
  // A token cache or a compiled class is no text to splice.
  if (!read) {
    ReportDirectiveMessage(90, raw.CStr(), false);
    return;
  }
  int32_t count = 1;
  QEN_String inserted = mode == 2 ? ByteList(content) : SpliceLines(content, &count);
  ScriptLexerState snapshot;
  SaveLexerState(snapshot);
  BeginSource(inserted);
  RestoreLexerState(snapshot);
  QEN_String path = folder + name;
  ReplaceLineMapRange(line, 1, count, &path);
  int32_t start = state_.lexer.directive_start;
  int32_t end = start;
  while (end < state_.lexer.source->GetLength() && GetSourceChar(end) != '\r' && GetSourceChar(end) != '\n') ++end;
  ReplaceSourceRange(start, end, inserted);
  state_.lexer.line_count += count - 1;
  state_.lexer.position = start;
  state_.lexer.line = line;
  state_.lexer.column = 1;
  state_.lexer.current_char = 0;
  SetLine(line);
  state_.repositioned = 1;
}
