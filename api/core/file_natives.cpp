// The File family: disk files in the save folder, files read through the file
// system (packs included) and memory files over a script buffer or a copy of a
// text. Text modes ("wt", "at") write CR LF for each line feed and read CR LF
// as LF, as the run-time the scripts were written for does; the C library
// here does neither, so the natives do it for disk files.
#include "api/core/file_natives.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "api/core/native_args.h"
#include "api/core/native_registrars.h"
#include "api/core/script_containers.h"
#include "api/core/system_host.h"
#include "api/core/text_backends.h"
#include "foundation/core/memory.h"
#include "foundation/files/file.h"
#include "foundation/files/file_path.h"
#include "foundation/files/file_system.h"
#include "script/runtime/native_handles.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/script_host.h"
#include "script/runtime/script_types.h"

namespace {

constexpr int32_t kModeReadMem = 15;
constexpr int32_t kModeWriteMem = 16;
constexpr int32_t kModeUpdate = 0x8000;
constexpr int32_t kDirectorySave = 14;  // DIRECTORY_SAVE
// Reads and lines a script asks for are bounded.
constexpr int32_t kMaxTextRead = 64 << 20;

struct ModeRow {
  const char* call;
  int encoding;
  bool read;  // through the file system unless updating
};
// Mode 13 writes FF FE like mode 10: FE FF would be read as big-endian by
// other programs, while the units are little-endian in both.
constexpr ModeRow kModes[15] = {
    {"rb", 0, true},  {"wb", 0, false}, {"ab", 0, false}, {"rt", 0, true},  {"wt", 0, false},
    {"at", 0, false}, {"rt", 1, true},  {"wt", 1, false}, {"at", 1, false}, {"rb", 2, true},
    {"wb", 2, false}, {"ab", 2, false}, {"rb", 3, true},  {"wb", 2, false}, {"ab", 3, false},
};

struct OpenFile {
  File* file;
  bool from_file_system;  // closed through FileSystemClose
  bool text;              // a disk file in a text mode
  void* block;            // the copy of a text a memory file reads
};
std::vector<OpenFile> g_files;

OpenFile* Listed(File* file) {
  for (OpenFile& f : g_files)
    if (f.file == file) return &f;
  return nullptr;
}

OpenFile* FileArg(QEN_Array* a, QEN_ScriptContext* c) {
  auto* file = static_cast<File*>(HandleLookup(native_args::Handle(a, 0), File::kTypeMask));
  OpenFile* open = file ? Listed(file) : nullptr;
  if (!open) Native_ReportBadPointer(c, "File");
  return open;
}

void CloseListed(File* file) {
  auto at = std::find_if(g_files.begin(), g_files.end(), [file](const OpenFile& f) { return f.file == file; });
  if (at == g_files.end()) return;
  OpenFile open = *at;
  g_files.erase(at);
  TraceScriptObject(nullptr, nullptr, open.file, false);
  if (open.from_file_system) {
    FileSystemClose(open.file);
  } else {
    open.file->Close();
    delete open.file;
  }
  MemFree(open.block);
}

Buffer* BufferValue(QEN_ScriptValue* v) {
  if (!v) return nullptr;
  if (v->GetType() == TYPE_BUFFER) return v->GetBuffer();
  if (v->GetType() == TYPE_POINTER) return static_cast<Buffer*>(HandleLookup(v->GetPointerHandle(), Buffer::kTypeMask));
  return nullptr;
}

QEN_ScriptValue* ReturnFile(QEN_ScriptContext* c, const OpenFile& open, const QEN_String& label) {
  g_files.push_back(open);
  TraceScriptObject(c, label.CStr(), open.file, true);
  return native_args::ReturnHandle(c, open.file->GetHandle());
}

}  // namespace

QEN_ScriptValue* ReturnScriptFile(QEN_ScriptContext* context, File* file, const QEN_String& label) {
  if (!file) return native_args::ReturnHandle(context, 0);
  return ReturnFile(context, OpenFile{file, true, false, nullptr}, label);
}

namespace {

// Memory files open as the file system opens a memory block, not writing
// (writes still land in the block), so their size stays the block's size.
QEN_ScriptValue* OpenMemoryFile(QEN_Array* a, QEN_ScriptContext* c) {
  constexpr bool writing = false;
  QEN_ScriptValue* data = native_args::Value(a, 0);
  OpenFile open{nullptr, false, false, nullptr};
  QEN_String label;
  if (Buffer* buffer = BufferValue(data)) {
    open.file = new (std::nothrow) File();
    if (open.file && !open.file->OpenMemory(buffer->GetData(), buffer->GetSize(), FILE_ENCODING_ANSI, writing)) {
      delete open.file;
      open.file = nullptr;
    }
    label = "Buffer";
  } else if (data && data->GetType() == TYPE_STRING) {
    QEN_String text = native_args::Text(a, 0);
    if (text.IsWide()) text.ToNarrow();
    auto size = static_cast<uint32_t>(text.GetLength()) + 1;
    open.block = MemAlloc(size);
    if (open.block) {
      std::memcpy(open.block, text.CStr(), size);
      open.file = new (std::nothrow) File();
      if (open.file && !open.file->OpenMemory(open.block, size, FILE_ENCODING_ANSI, writing)) {
        delete open.file;
        open.file = nullptr;
      }
    }
    label = "String";
  } else {
    ReportScriptError(c, "ReadMem only with Buffers or Strings");
    return native_args::ReturnHandle(c, 0);
  }
  if (!open.file) {
    MemFree(open.block);
    return native_args::ReturnHandle(c, 0);
  }
  return ReturnFile(c, open, label);
}

QEN_ScriptValue* File_Open(QEN_Array* a, QEN_ScriptContext* c) {
  int32_t mode = native_args::Int(a, 1);
  if (mode == kModeReadMem || mode == kModeWriteMem) return OpenMemoryFile(a, c);
  int32_t row = mode & 0x7FFF;
  if (row > 14) {
    ReportScriptError(c, "Mode is wrong");
    return native_args::ReturnInt(c, 0);
  }
  SystemHost* host = GetSystemHost();
  QEN_String folder = host ? host->GetDirectory(kDirectorySave) : QEN_String();
  QEN_String name = native_args::Text(a, 0);
  GetFolderName(folder, name);
  if (name.IsWide()) name.ToNarrow();
  if (folder.IsWide()) folder.ToNarrow();
  const ModeRow& m = kModes[row];
  bool update = (mode & kModeUpdate) != 0;
  OpenFile open{nullptr, false, false, nullptr};
  if (m.read && !update) {
    open.file = FileSystemOpen(folder, name, true, m.encoding);
    if (!open.file) return native_args::ReturnHandle(c, 0);
    open.from_file_system = true;
    return ReturnFile(c, open, QEN_String("File::") + folder + name);
  }
  std::string call = m.call;
  if (update) call += "+";
  open.text = call.find('t') != std::string::npos;
  // The C library takes "t" as nothing; the translation is ours.
  std::string disk_call = std::string(1, call[0]) + "b" + (update ? "+" : "");
  QEN_String path = folder + name;
  open.file = new (std::nothrow) File();
  if (!open.file || !open.file->Open(path.CStr(), disk_call.c_str(), false, m.encoding)) {
    delete open.file;
    QEN_String warning = QEN_String("Can not open for writting <") + path + ">";
    ReportScriptWarning(c, warning.CStr());
    return native_args::ReturnHandle(c, 0);
  }
  return ReturnFile(c, open, QEN_String("File::") + path);
}

QEN_ScriptValue* File_Close(QEN_Array* a, QEN_ScriptContext* c) {
  if (OpenFile* open = FileArg(a, c)) CloseListed(open->file);
  return nullptr;
}

QEN_ScriptValue* File_IsEOF(QEN_Array* a, QEN_ScriptContext* c) {
  OpenFile* open = FileArg(a, c);
  return native_args::ReturnInt(c, open && open->file->IsEOF() ? 1 : 0);
}

QEN_ScriptValue* File_ReadByte(QEN_Array* a, QEN_ScriptContext* c) {
  OpenFile* open = FileArg(a, c);
  QEN_ScriptValue* v = NewScriptValueFor(c);
  if (v) v->SetByte(open ? static_cast<int8_t>(open->file->ReadByte()) : 0);
  return v;
}
QEN_ScriptValue* File_ReadShort(QEN_Array* a, QEN_ScriptContext* c) {
  OpenFile* open = FileArg(a, c);
  QEN_ScriptValue* v = NewScriptValueFor(c);
  if (v) v->SetShort(open ? open->file->ReadShort() : 0);
  return v;
}
QEN_ScriptValue* File_ReadInt(QEN_Array* a, QEN_ScriptContext* c) {
  OpenFile* open = FileArg(a, c);
  return native_args::ReturnInt(c, open ? open->file->ReadInt() : 0);
}
QEN_ScriptValue* File_ReadLong(QEN_Array* a, QEN_ScriptContext* c) {
  OpenFile* open = FileArg(a, c);
  int64_t n = open ? open->file->ReadLong() : 0;
  QEN_ScriptValue* v = NewScriptValueFor(c);
  if (v) v->SetLong(static_cast<uint32_t>(n), static_cast<uint32_t>(static_cast<uint64_t>(n) >> 32));
  return v;
}
QEN_ScriptValue* File_ReadFloat(QEN_Array* a, QEN_ScriptContext* c) {
  OpenFile* open = FileArg(a, c);
  return native_args::ReturnFloat(c, open ? open->file->ReadFloat() : 0.0f);
}
QEN_ScriptValue* File_ReadString(QEN_Array* a, QEN_ScriptContext* c) {
  OpenFile* open = FileArg(a, c);
  QEN_String out;
  if (open) open->file->ReadString(out);
  return native_args::ReturnText(c, out);
}

QEN_ScriptValue* File_ReadText(QEN_Array* a, QEN_ScriptContext* c) {
  OpenFile* open = FileArg(a, c);
  int32_t count = static_cast<int32_t>(a->GetCount());
  int32_t maximum = count > 1 ? native_args::Int(a, 1) : 256;
  bool strip = count > 2 ? native_args::Int(a, 2) != 0 : true;
  QEN_String out;
  if (open && maximum > 0 && maximum <= kMaxTextRead) {
    open->file->ReadText(out, maximum, strip);
    // A text-mode read gives LF where the disk holds CR LF.
    if (open->text && !strip && out.GetLength() >= 2 && !out.IsWide() && out.GetText()[out.GetLength() - 2] == '\r' &&
        out.GetText()[out.GetLength() - 1] == '\n')
      out = out.Left(out.GetLength() - 2) + "\n";
  }
  return native_args::ReturnText(c, out);
}

// The byte range offset .. offset + count - 1, cut to the buffer.
bool BufferRange(QEN_Array* a, Buffer** buffer, uint32_t* offset, uint32_t* count) {
  *buffer = BufferValue(native_args::Value(a, 1));
  if (!*buffer) return false;
  int64_t size = (*buffer)->GetSize();
  int64_t start = a->GetCount() > 2 ? native_args::Int(a, 2) : 0;
  int64_t n = a->GetCount() > 3 ? native_args::Int(a, 3) : -1;
  if (n < 0) n = size;
  if (start < 0 || start >= size) return false;
  n = std::min(n, size - start);
  *offset = static_cast<uint32_t>(start);
  *count = static_cast<uint32_t>(n);
  return n > 0;
}

QEN_ScriptValue* File_Read(QEN_Array* a, QEN_ScriptContext* c) {
  OpenFile* open = FileArg(a, c);
  Buffer* buffer;
  uint32_t offset, count;
  if (!open || !BufferRange(a, &buffer, &offset, &count)) return native_args::ReturnInt(c, 0);
  return native_args::ReturnInt(c, static_cast<int32_t>(open->file->ReadBytes(buffer->GetData() + offset, count)));
}

// Bytes as a text-mode file writes them: each LF as CR LF.
uint32_t WriteTranslated(OpenFile* open, const void* bytes, uint32_t n) {
  if (!open->text) return open->file->WriteBytes(bytes, n);
  std::string out;
  const auto* p = static_cast<const char*>(bytes);
  for (uint32_t i = 0; i < n; ++i) {
    if (p[i] == '\n') out += '\r';
    out += p[i];
  }
  return open->file->WriteBytes(out.data(), static_cast<uint32_t>(out.size())) == out.size() ? n : 0;
}

QEN_ScriptValue* File_Write(QEN_Array* a, QEN_ScriptContext* c) {
  OpenFile* open = FileArg(a, c);
  Buffer* buffer;
  uint32_t offset, count;
  if (!open || !BufferRange(a, &buffer, &offset, &count)) return native_args::ReturnInt(c, 0);
  return native_args::ReturnInt(c, static_cast<int32_t>(WriteTranslated(open, buffer->GetData() + offset, count)));
}

// A value written as its little-endian bytes; disk files answer 1 item.
QEN_ScriptValue* WriteValue(QEN_Array* a, QEN_ScriptContext* c, const void* bytes, uint32_t n) {
  OpenFile* open = FileArg(a, c);
  if (!open) return native_args::ReturnInt(c, 0);
  uint32_t written = WriteTranslated(open, bytes, n);
  bool memory = open->file->GetMode() == FILE_MODE_MEMORY;
  return native_args::ReturnInt(c, written == n ? (memory ? static_cast<int32_t>(n) : 1) : 0);
}

QEN_ScriptValue* File_WriteByte(QEN_Array* a, QEN_ScriptContext* c) {
  auto v = static_cast<uint8_t>(native_args::Int(a, 1));
  return WriteValue(a, c, &v, 1);
}
QEN_ScriptValue* File_WriteShort(QEN_Array* a, QEN_ScriptContext* c) {
  auto v = static_cast<uint16_t>(native_args::Int(a, 1));
  uint8_t bytes[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
  return WriteValue(a, c, bytes, 2);
}
QEN_ScriptValue* File_WriteInt(QEN_Array* a, QEN_ScriptContext* c) {
  auto v = static_cast<uint32_t>(native_args::Int(a, 1));
  uint8_t bytes[4];
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(v >> (8 * i));
  return WriteValue(a, c, bytes, 4);
}
QEN_ScriptValue* File_WriteLong(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_ScriptValue* value = native_args::Value(a, 1);
  auto v = static_cast<uint64_t>(value ? value->GetLong() : 0);
  uint8_t bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(v >> (8 * i));
  return WriteValue(a, c, bytes, 8);
}
QEN_ScriptValue* File_WriteFloat(QEN_Array* a, QEN_ScriptContext* c) {
  float x = native_args::Float(a, 1);
  uint8_t bytes[4];
  std::memcpy(bytes, &x, 4);
  return WriteValue(a, c, bytes, 4);
}
QEN_ScriptValue* File_WriteString(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_String text = native_args::Text(a, 1);
  if (text.IsWide()) text.ToNarrow();
  return WriteValue(a, c, text.CStr(), static_cast<uint32_t>(text.GetLength()) + 1);
}
QEN_ScriptValue* File_WriteChars(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_String text = native_args::Text(a, 1);
  if (text.IsWide()) text.ToNarrow();
  OpenFile* open = FileArg(a, c);
  if (!open) return native_args::ReturnInt(c, 0);
  return native_args::ReturnInt(
      c, static_cast<int32_t>(WriteTranslated(open, text.CStr(), static_cast<uint32_t>(text.GetLength()))));
}

QEN_ScriptValue* File_WriteText(QEN_Array* a, QEN_ScriptContext* c) {
  OpenFile* open = FileArg(a, c);
  if (!open) return native_args::ReturnInt(c, 0);
  QEN_String text = native_args::Text(a, 1);
  int encoding = open->file->GetEncoding();
  if (!open->text || encoding == FILE_ENCODING_UTF16 || encoding == FILE_ENCODING_UTF16_BE)
    return native_args::ReturnInt(c, static_cast<int32_t>(open->file->WriteText(text)));
  // In a text mode every line feed of the text and the one ending it go out as CR LF.
  QEN_String line = encoding == FILE_ENCODING_UTF8 ? text.ToUTF8() : text;
  if (line.IsWide()) line.ToNarrow();
  std::string bytes = line.CStr();
  bytes += '\n';
  uint32_t n = static_cast<uint32_t>(bytes.size());
  uint32_t written = WriteTranslated(open, bytes.data(), n);
  return native_args::ReturnInt(
      c, static_cast<int32_t>(written ? written + std::count(bytes.begin(), bytes.end(), '\n') : 0));
}

QEN_ScriptValue* File_Size(QEN_Array* a, QEN_ScriptContext* c) {
  OpenFile* open = FileArg(a, c);
  return native_args::ReturnInt(c, open ? static_cast<int32_t>(open->file->GetSize()) : 0);
}
QEN_ScriptValue* File_Seek(QEN_Array* a, QEN_ScriptContext* c) {
  OpenFile* open = FileArg(a, c);
  return native_args::ReturnInt(c, open ? open->file->Seek(native_args::Int(a, 1), native_args::Int(a, 2)) : -1);
}
QEN_ScriptValue* File_GetPos(QEN_Array* a, QEN_ScriptContext* c) {
  OpenFile* open = FileArg(a, c);
  return native_args::ReturnUInt(c, open ? static_cast<uint32_t>(open->file->Tell()) : 0);
}
QEN_ScriptValue* File_SetPos(QEN_Array* a, QEN_ScriptContext* c) {
  if (OpenFile* open = FileArg(a, c)) open->file->Seek(native_args::UInt(a, 1), 0);
  return nullptr;
}
QEN_ScriptValue* File_Flush(QEN_Array* a, QEN_ScriptContext* c) {
  if (OpenFile* open = FileArg(a, c)) open->file->Flush();
  return nullptr;
}

// The path split the way the file system searches: folder and file name.
bool SplitPath(QEN_Array* a, std::string& folder, std::string& name) {
  QEN_String path = native_args::Text(a, 0);
  if (path.IsWide()) path.ToNarrow();
  std::string text = path.CStr();
  size_t cut = text.find_last_of("/\\");
  folder = cut == std::string::npos ? "" : text.substr(0, cut + 1);
  name = cut == std::string::npos ? text : text.substr(cut + 1);
  return !name.empty();
}

QEN_ScriptValue* File_Exists(QEN_Array* a, QEN_ScriptContext* c) {
  std::string folder, name;
  bool found = SplitPath(a, folder, name) && FileSystemExists(folder.c_str(), name.c_str());
  return native_args::ReturnInt(c, found ? 1 : 0);
}

// 1 for a file another holder has locked, and for a missing one.
QEN_ScriptValue* File_IsOpened(QEN_Array* a, QEN_ScriptContext* c) {
  std::string folder, name;
  if (!SplitPath(a, folder, name)) return native_args::ReturnInt(c, 0);
  std::string path = folder + name;
  if (!FileSystemGetAttributes(path.c_str())) return native_args::ReturnInt(c, 1);
  return native_args::ReturnInt(c, FileSystemIsFileLocked(folder.c_str(), name.c_str()) ? 1 : 0);
}

QEN_ScriptValue* File_SetAttributes(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_String path = native_args::Text(a, 0);
  if (path.IsWide()) path.ToNarrow();
  return native_args::ReturnInt(c, FileSystemSetAttributes(path.CStr(), native_args::UInt(a, 1)) ? 1 : 0);
}

QEN_ScriptValue* File_GetAttributes(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_String path = native_args::Text(a, 0);
  if (path.IsWide()) path.ToNarrow();
  uint32_t flags = FileSystemGetAttributes(path.CStr());
  // A path that is not there answers every flag, as the system's invalid value maps.
  return native_args::ReturnUInt(c, flags ? flags : 31u);
}

QEN_ScriptValue* File_GetDate(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_String path = native_args::Text(a, 0);
  if (path.IsWide()) path.ToNarrow();
  SysTime* time = NewSysTime(c);
  if (!time) return native_args::ReturnHandle(c, 0);
  if (!FileSystemGetFileDate(path.CStr(), &time->date)) {
    uint64_t mask = time->date.typeMask;
    time->date = DateRecord();
    time->date.typeMask = mask;
  }
  return native_args::ReturnHandle(c, time->handle);
}

}  // namespace

uint32_t ScriptFileCount() { return static_cast<uint32_t>(g_files.size()); }

void CloseScriptFiles() {
  while (!g_files.empty()) CloseListed(g_files.back().file);
}

void RegisterFileNatives(NativeLibrary* library) {
  struct Row {
    const char* name;
    NativeCallback callback;
    int32_t min_args, max_args, type;
  };
  static const Row kRows[] = {
      {"File_Open", File_Open, 2, 2, TYPE_POINTER},
      {"File_Close", File_Close, 1, 1, TYPE_VOID},
      {"File_IsEOF", File_IsEOF, 1, 1, TYPE_INT},
      {"File_ReadByte", File_ReadByte, 1, 1, TYPE_BYTE},
      {"File_ReadShort", File_ReadShort, 1, 1, TYPE_SHORT},
      {"File_ReadInt", File_ReadInt, 1, 1, TYPE_INT},
      {"File_ReadLong", File_ReadLong, 1, 1, TYPE_LONG},
      {"File_ReadFloat", File_ReadFloat, 1, 1, TYPE_FLOAT},
      {"File_ReadString", File_ReadString, 1, 1, TYPE_STRING},
      {"File_ReadText", File_ReadText, 1, 3, TYPE_STRING},
      {"File_Read", File_Read, 2, 4, TYPE_INT},
      {"File_WriteByte", File_WriteByte, 2, 2, TYPE_INT},
      {"File_WriteShort", File_WriteShort, 2, 2, TYPE_INT},
      {"File_WriteInt", File_WriteInt, 2, 2, TYPE_INT},
      {"File_WriteLong", File_WriteLong, 2, 2, TYPE_INT},
      {"File_WriteFloat", File_WriteFloat, 2, 2, TYPE_INT},
      {"File_WriteString", File_WriteString, 2, 2, TYPE_INT},
      {"File_WriteText", File_WriteText, 2, 2, TYPE_INT},
      {"File_WriteChars", File_WriteChars, 2, 2, TYPE_INT},
      {"File_Write", File_Write, 2, 4, TYPE_INT},
      {"File_Size", File_Size, 1, 1, TYPE_INT},
      {"File_Seek", File_Seek, 3, 3, TYPE_INT},
      {"File_GetPos", File_GetPos, 1, 1, TYPE_UINT},
      {"File_SetPos", File_SetPos, 2, 2, TYPE_VOID},
      {"File_Flush", File_Flush, 1, 1, TYPE_VOID},
      {"File_Exists", File_Exists, 1, 1, TYPE_INT},
      {"File_IsOpened", File_IsOpened, 1, 1, TYPE_INT},
      {"File_SetAttributes", File_SetAttributes, 2, 2, TYPE_INT},
      {"File_GetAttributes", File_GetAttributes, 1, 1, TYPE_UINT},
      {"File_GetDate", File_GetDate, 1, 1, TYPE_POINTER},
  };
  for (const Row& row : kRows)
    native_args::Register(library, row.name, row.callback, row.min_args, row.max_args, row.type);
  static const struct {
    const char* name;
    int32_t value;
  } kConstants[] = {
      {"FILE_MODE_READ", 0},
      {"FILE_MODE_WRITE", 1},
      {"FILE_MODE_APPEND", 2},
      {"FILE_MODE_READTEXT", 3},
      {"FILE_MODE_WRITETEXT", 4},
      {"FILE_MODE_APPENDTEXT", 5},
      {"FILE_MODE_READTEXT_UTF8", 6},
      {"FILE_MODE_WRITETEXT_UTF8", 7},
      {"FILE_MODE_APPENDTEXT_UTF8", 8},
      {"FILE_MODE_READTEXT_UNICODE", 9},
      {"FILE_MODE_WRITETEXT_UNICODE", 10},
      {"FILE_MODE_APPENDTEXT_UNICODE", 11},
      {"FILE_MODE_READTEXT_UTF16LE", 12},
      {"FILE_MODE_WRITETEXT_UTF16LE", 13},
      {"FILE_MODE_APPENDTEXT_UTF16LE", 14},
      {"FILE_MODE_READMEM", 15},
      {"FILE_MODE_WRITEMEM", 16},
      {"FILE_MODE_APPENDMEM", 17},
      {"FILE_MODE_UPDATE", 32768},
      {"FILE_SEEK_SET", 0},
      {"FILE_SEEK_CUR", 1},
      {"FILE_SEEK_END", 2},
  };
  for (const auto& constant : kConstants) library->RegisterIntConstant(QEN_String(constant.name), constant.value);
}
