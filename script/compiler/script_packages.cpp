// Package import: a folder (on disk or in the mounted packs) or a whole pack
// becomes a package whose script files other scripts find by class name.
// The scan enters each ".pi" file into the game's package file table and
// counts imports in its package folder table; removal takes them out again.
//
// Table values (owned texts, as the game's tables hold them): a package file
// maps to the folder that holds it; a package folder maps to its import
// count written in decimal.
#include <new>
#include <string>
#include <vector>

#include "foundation/files/file_path.h"
#include "foundation/files/file_system.h"
#include "foundation/files/inner_unzip.h"
#include "foundation/files/pack_mount.h"
#include "script/compiler/script_compiler.h"
#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/script_host.h"

namespace {

constexpr int kEntryNameSize = 512;

bool IsPathSeparator(char c) { return c == '/' || c == '\\'; }

bool HasDrive(const QEN_String& path) { return path.GetLength() >= 2 && path.CStr()[1] == ':'; }

QEN_String ExtensionOf(const QEN_String& name) {
  int32_t last_separator = -1;
  int32_t dot = -1;
  for (int32_t i = 0; i < name.GetLength(); ++i) {
    if (IsPathSeparator(name.CStr()[i])) last_separator = i;
    if (name.CStr()[i] == '.') dot = i;
  }
  return dot > last_separator ? name.Mid(dot) : QEN_String();
}

QEN_String StemOf(const QEN_String& name) {
  QEN_String extension = ExtensionOf(name);
  return name.Left(name.GetLength() - extension.GetLength());
}

struct ListedEntry {
  QEN_String name;
  bool folder;
};

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
  if (text.size() < prefix.size()) return false;
  return QEN_String(text.substr(0, prefix.size()).c_str()).CompareNoCase(QEN_String(prefix.c_str())) == 0;
}

// The files and folders directly inside folder of one mounted pack. Folders
// are also taken from deeper entries, since packs need not store folder
// entries. False when the pack serves no listing for this source path.
bool ListPack(int32_t pack_index, const QEN_String& source_path, const QEN_String& folder,
              const QEN_String& filter, std::vector<ListedEntry>& out) {
  MountedPacks& packs = FileSystemGetMountedPacks();
  if (pack_index < 0 || static_cast<size_t>(pack_index) >= packs.mounts.size() ||
      static_cast<size_t>(pack_index) >= packs.readers.size())
    return false;
  PackMount* mount = packs.mounts[static_cast<size_t>(pack_index)];
  CUnzip* reader = packs.readers[static_cast<size_t>(pack_index)];
  if (!mount || !reader) return false;
  if (!mount->mountFolder.IsEmpty() && mount->mountFolder.CompareNoCase(source_path) != 0) return false;
  if (!mount->tag.IsEmpty() && !(mount->tag == GetZIPExclusionTag())) return false;
  std::string prefix = folder.CStr();
  for (char& c : prefix)
    if (c == '\\') c = '/';
  if (prefix.rfind("./", 0) == 0) prefix.erase(0, 2);
  if (!prefix.empty() && prefix.back() != '/') prefix += '/';
  std::string pattern = filter.IsEmpty() ? "*" : filter.CStr();
  reader->AddUser();
  char buffer[kEntryNameSize];
  bool any = false;
  for (bool more = reader->FindFirst(buffer, kEntryNameSize, "", true); more;
       more = reader->FindNext(buffer, kEntryNameSize, "", true)) {
    std::string entry = buffer;
    for (char& c : entry)
      if (c == '\\') c = '/';
    if (!StartsWithNoCase(entry, prefix)) continue;
    any = true;
    std::string rest = entry.substr(prefix.size());
    size_t slash = rest.find('/');
    if (slash == std::string::npos) {
      if (!rest.empty() && MatchFileSpec(rest.c_str(), pattern.c_str())) out.push_back({QEN_String(rest.c_str()), false});
      continue;
    }
    QEN_String sub(rest.substr(0, slash).c_str());
    bool known = false;
    for (const ListedEntry& listed : out) known |= listed.folder && listed.name.CompareNoCase(sub) == 0;
    if (!known && !sub.IsEmpty()) out.push_back({sub, true});
  }
  reader->RemoveUser();
  return any;
}

bool ListDisk(const QEN_String& folder, const QEN_String& filter, std::vector<ListedEntry>& out) {
  FileInfo info;
  FileFindHandle* handle = FileSystemFindFirst(folder.CStr(), filter.CStr(), &info, true);
  if (!handle) return false;
  do {
    if (info.name.CompareExact(QEN_String(".")) == 0 || info.name.CompareExact(QEN_String("..")) == 0) continue;
    out.push_back({info.name, (info.flags & FILE_INFO_DIRECTORY) != 0});
  } while (FileSystemFindNext(handle, &info));
  FileSystemFindClose(handle);
  return true;
}

void DeleteText(QEN_HashEntry*, void* value, void*) { delete static_cast<QEN_String*>(value); }

}  // namespace

void ScriptCompiler::ScanPackageFolder(const QEN_String& prefix, const QEN_String& source_path,
                                   const QEN_String& folder, const QEN_String& filter, bool recurse,
                                   int32_t pack_index, bool removal) {
  QEN_HashTable* folders = GetPackageFolderTable();
  QEN_HashTable* files = GetPackageFileTable();
  if (!folders || !files) return;
  QEN_String scanned = folder.IsEmpty() ? QEN_String("./") : folder;
  QEN_String package_key = prefix + scanned;
  QEN_HashEntry* package = folders->FindEntry(package_key);
  if (!removal) {
    if (package) {
      auto* count = static_cast<QEN_String*>(package->value);
      int32_t n = count ? count->ToInt() : 0;
      if (count) *count = QEN_String(n + 1);
    } else {
      auto* count = new (std::nothrow) QEN_String(1);
      if (count && !folders->Add(package_key, count)) delete count;
    }
  }
  std::vector<ListedEntry> listing;
  bool listed = pack_index < 0 ? ListDisk(scanned, filter, listing)
                               : ListPack(pack_index, source_path, folder, filter, listing);
  if (!listed) {
    QEN_String where = scanned + filter;
    ReportCompileWarning(78, where.CStr());
  }
  std::vector<QEN_String> subfolders;
  for (const ListedEntry& entry : listing) {
    if (entry.folder) {
      if (recurse && entry.name.CStr()[0] != '.') subfolders.push_back(folder + entry.name + QEN_String("/"));
      continue;
    }
    if (ExtensionOf(entry.name).CompareNoCase(QEN_String(".pi")) != 0) continue;
    QEN_String key = program.package_prefix_ + prefix + StemOf(entry.name);
    if (removal) {
      files->Remove(key, DeleteText);
      continue;
    }
    // Another package holds the key when its file entry names another folder.
    auto* holder = static_cast<QEN_String*>(files->Find(key));
    if (holder && holder->CompareNoCase(scanned) != 0) {
      QEN_String held = prefix + *holder + entry.name;
      ReportCompileError(79, held.CStr(), package_key.CStr());
      continue;
    }
    auto* value = new (std::nothrow) QEN_String(scanned);
    if (value && !files->Add(key, value)) delete value;
  }
  for (const QEN_String& sub : subfolders)
    ScanPackageFolder(prefix, source_path, sub, filter, recurse, pack_index, removal);
  if (removal && (package = folders->FindEntry(package_key)) != nullptr) {
    auto* count = static_cast<QEN_String*>(package->value);
    int32_t n = count ? count->ToInt() : 1;
    if (n <= 1)
      folders->RemoveEntry(package, DeleteText);
    else
      *count = QEN_String(n - 1);
  }
}

bool ScriptCompiler::ImportPackage(const QEN_String& path, const QEN_String& package_name, bool removal) {
  char first = path.CStr()[0];
  QEN_String full = first == '.' || IsPathSeparator(first) || HasDrive(path) ? path : program.default_script_folder_ + path;
  QEN_String directory;
  QEN_String file_part;
  SplitPath(full, directory, file_part);
  QEN_String folder = program.relative_package_folder_ + directory;
  QEN_String filter = file_part.IsEmpty() ? QEN_String("*.*") : file_part;
  bool recurse = file_part.IsEmpty();
  QEN_String source_path = directory;
  int32_t pack_index = -1;
  QEN_String extension = ExtensionOf(full);
  bool scrambled = extension.CompareNoCase(QEN_String(".pak")) == 0;
  bool plain = extension.CompareNoCase(QEN_String(".zip")) == 0 || extension.CompareNoCase(QEN_String(".app")) == 0;
  if (scrambled || plain) {
    if (!removal) {
      bool mounted = scrambled ? AddEncryptedZIP(full.CStr(), "", "", "", -1) : AddZIP(full.CStr(), "", "", "", 0, -1);
      if (!mounted) return false;
    }
    pack_index = FindZIP(full.CStr());
    PackMount* mount = plain && pack_index >= 0 ? GetZIP(pack_index) : nullptr;
    source_path = mount ? mount->mountFolder : QEN_String();
    filter = "*.*";
    folder.Clear();
    recurse = true;
    // A pack that is not mounted (removal of a pack never imported) lists nothing.
    if (pack_index < 0) pack_index = 1 << 30;
  }
  QEN_String prefix = package_name.IsEmpty() ? QEN_String() : package_name + QEN_String(":");
  ScanPackageFolder(prefix, source_path, folder, filter, recurse, pack_index, removal);
  return true;
}

void ScriptCompiler::ResolveClassFile(QEN_String& folder, QEN_String& name) const {
  QEN_HashTable* files = GetPackageFileTable();
  const QEN_String* found = nullptr;
  QEN_ScriptObject* script_class = state_.lexer.current_class;
  if (files && script_class && !script_class->GetPackage().IsEmpty())
    found = static_cast<QEN_String*>(files->Find(program.package_prefix_ + script_class->GetPackage() + QEN_String(":") + name));
  if (files && !found) found = static_cast<QEN_String*>(files->Find(program.package_prefix_ + name));
  folder = found ? *found : program.default_script_folder_;
  QEN_String directory;
  QEN_String file_part;
  SplitPath(name, directory, file_part);
  name = directory + StemOf(file_part) + QEN_String(".pi");
}

bool ScriptCompiler::ParseImportPackage() {
  if (state_.lexer.token.kind != KEYWORD_PACKAGE) {
    ReportCompileError(77);
    return false;
  }
  NextToken();
  if (state_.lexer.token.kind != TOKEN_STRING) {
    ReportCompileError(11);
    return false;
  }
  QEN_String path = state_.lexer.token.text;
  ImportPackage(path, QEN_String(), false);
  NextToken();
  while (state_.lexer.token.kind == TOKEN_SEMICOLON) NextToken();
  return true;
}

bool QEN_Script::ImportPackage(const QEN_String& path, const QEN_String& package_name, bool removal) {
  return ScriptCompiler::Run(*this, [&](ScriptCompiler& compiler) {
    return compiler.ImportPackage(path, package_name, removal);
  });
}
