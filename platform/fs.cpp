#include "platform/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace plat {

namespace {

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  return true;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> ReadNames(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return names;
  while (dirent* entry = ::readdir(dir)) names.emplace_back(entry->d_name);
  ::closedir(dir);
  return names;
}

// The entry of folder whose name equals element ignoring ASCII case; the
// smallest such name when several do, so the choice does not depend on readdir.
bool FindNoCase(const std::string& folder, std::string_view element, std::string* found) {
  bool any = false;
  for (const std::string& name : ReadNames(folder)) {
    if (!EqualNoCase(name, element)) continue;
    if (!any || name < *found) *found = name;
    any = true;
  }
  return any;
}

std::vector<std::string_view> SplitElements(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

bool ModeCreates(const char* mode) {
  return std::strchr(mode, 'w') || std::strchr(mode, 'a') || std::strchr(mode, '+');
}

int64_t Nanos(const struct statx_timestamp& t) {
  return static_cast<int64_t>(t.tv_sec) * 1000000000ll + t.tv_nsec;
}

bool FillStat(const std::string& path, FileStat* out) {
  constexpr unsigned kMask = STATX_BASIC_STATS | STATX_BTIME;
  struct statx stx {};
  if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, kMask, &stx) != 0) return false;
  out->is_link = S_ISLNK(stx.stx_mode);
  // The attributes follow a link; a dangling link is described by itself.
  if (out->is_link) {
    struct statx target {};
    if (::statx(AT_FDCWD, path.c_str(), 0, kMask, &target) == 0) stx = target;
  }
  out->is_dir = S_ISDIR(stx.stx_mode);
  out->read_only = (stx.stx_mode & S_IWUSR) == 0;
  out->size = stx.stx_size;
  out->write_time_ns = Nanos(stx.stx_mtime);
  out->create_time_ns = (stx.stx_mask & STATX_BTIME) ? Nanos(stx.stx_btime) : out->write_time_ns;
  return true;
}

std::string WithSlash(std::string_view folder) {
  std::string out(folder);
  if (!out.empty() && out.back() != '/') out += '/';
  return out;
}

// Windows lists "." and ".." first, then by name as its file system sorts them.
bool ListingOrder(const std::string& a, const std::string& b) {
  auto rank = [](const std::string& n) { return n == "." ? 0 : n == ".." ? 1 : 2; };
  if (rank(a) != rank(b)) return rank(a) < rank(b);
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    char x = UpperAscii(a[i]), y = UpperAscii(b[i]);
    if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

bool MatchOne(std::string_view name, std::string_view pattern) {
  size_t n = 0, p = 0;
  size_t star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || FoldAscii(pattern[p]) == FoldAscii(name[n]))) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

std::string NormalizePath(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')))
    path.remove_prefix(2);
  std::string out(path);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

std::string ResolvePath(std::string_view path, bool for_create) {
  std::string norm = NormalizePath(path);
  if (norm.empty() || Exists(norm)) return norm;
  std::vector<std::string_view> parts = SplitElements(norm);
  std::string current = norm[0] == '/' ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) {
    bool last = i + 1 == parts.size();
    std::string candidate = current + std::string(parts[i]);
    std::string found;
    if (!Exists(candidate)) {
      if (FindNoCase(current, parts[i], &found))
        candidate = current + found;
      else if (!(last && for_create))
        return norm;
    }
    current = last ? candidate : candidate + "/";
  }
  if (norm.back() == '/' && (current.empty() || current.back() != '/')) current += '/';
  return current;
}

bool MatchSpec(std::string_view name, std::string_view pattern) {
  size_t start = 0;
  while (start <= pattern.size()) {
    size_t end = pattern.find(';', start);
    if (end == std::string_view::npos) end = pattern.size();
    std::string_view one = pattern.substr(start, end - start);
    while (!one.empty() && one.front() == ' ') one.remove_prefix(1);
    if (one == "*.*" || MatchOne(name, one)) return true;
    start = end + 1;
  }
  return false;
}

bool StatPath(std::string_view path, FileStat* out) {
  FileStat local;
  std::string resolved = ResolvePath(path);
  if (resolved.empty() || !FillStat(resolved, &local)) return false;
  if (out) *out = local;
  return true;
}

FILE* OpenFile(std::string_view path, const char* mode) {
  if (!mode) return nullptr;
  std::string resolved = ResolvePath(path, ModeCreates(mode));
  if (resolved.empty()) return nullptr;
  return std::fopen(resolved.c_str(), mode);
}

struct DirListing::State {
  std::vector<DirEntry> entries;
  size_t next = 0;
};

DirListing::~DirListing() { delete state_; }

bool DirListing::Open(std::string_view folder, std::string_view pattern) {
  delete state_;
  state_ = nullptr;
  std::string base = folder.empty() ? "" : ResolvePath(folder);
  if (!base.empty() && base.back() != '/') base += '/';
  std::vector<std::string> names = ReadNames(base.empty() ? "." : base);
  std::sort(names.begin(), names.end(), ListingOrder);
  auto* state = new State();
  for (const std::string& name : names) {
    if (!MatchSpec(name, pattern)) continue;
    DirEntry entry;
    entry.name = name;
    if (!FillStat((base.empty() ? "./" : base) + name, &entry.stat)) continue;
    state->entries.push_back(std::move(entry));
  }
  if (state->entries.empty()) {
    delete state;
    return false;
  }
  state_ = state;
  return true;
}

bool DirListing::Next(DirEntry* out) {
  if (!state_ || state_->next >= state_->entries.size()) return false;
  *out = state_->entries[state_->next++];
  return true;
}

bool MakeDir(std::string_view path) {
  std::string resolved = ResolvePath(path, true);
  return !resolved.empty() && ::mkdir(resolved.c_str(), 0777) == 0;
}

bool RemoveDir(std::string_view path) {
  std::string resolved = ResolvePath(path);
  return !resolved.empty() && ::rmdir(resolved.c_str()) == 0;
}

bool DeleteFile(std::string_view path) {
  std::string resolved = ResolvePath(path);
  struct stat st {};
  if (resolved.empty() || ::lstat(resolved.c_str(), &st) != 0) return false;
  if (S_ISDIR(st.st_mode)) {
    errno = EISDIR;  // callers report why
    return false;
  }
  return ::unlink(resolved.c_str()) == 0;
}

bool CopyFile(std::string_view from, std::string_view to) {
  std::string source = ResolvePath(from);
  std::string target = ResolvePath(to, true);
  int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  struct stat src {}, dst {};
  bool ok = ::fstat(in, &src) == 0 && S_ISREG(src.st_mode);
  // Copying a file onto itself would truncate it first.
  if (ok && ::stat(target.c_str(), &dst) == 0 && dst.st_dev == src.st_dev && dst.st_ino == src.st_ino) ok = false;
  int out = ok ? ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, src.st_mode & 0777) : -1;
  ok = out >= 0;
  char block[65536];
  while (ok) {
    ssize_t got = ::read(in, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    for (ssize_t done = 0; ok && done < got;) {
      ssize_t put = ::write(out, block + done, static_cast<size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      ok = put > 0;
      if (ok) done += put;
    }
  }
  if (out >= 0 && ::close(out) != 0) ok = false;
  ::close(in);
  return ok;
}

bool MoveFile(std::string_view from, std::string_view to) {
  std::string source = ResolvePath(from);
  std::string target = ResolvePath(to, true);
  struct stat st {};
  if (source.empty() || target.empty() || ::lstat(source.c_str(), &st) != 0) return false;
  if (Exists(target)) return false;
  if (::rename(source.c_str(), target.c_str()) == 0) return true;
  // Across file systems a file is copied and the original removed.
  if (errno != EXDEV || !S_ISREG(st.st_mode)) return false;
  if (!CopyFile(source, target)) return false;
  return ::unlink(source.c_str()) == 0;
}

bool RenameFile(std::string_view from, std::string_view to) {
  std::string source = ResolvePath(from);
  std::string target = ResolvePath(to, true);
  return !source.empty() && !target.empty() && std::rename(source.c_str(), target.c_str()) == 0;
}

bool SetReadOnly(std::string_view path, bool read_only) {
  std::string resolved = ResolvePath(path);
  struct stat st {};
  if (resolved.empty() || ::stat(resolved.c_str(), &st) != 0) return false;
  mode_t mode = st.st_mode & 07777;
  mode = read_only ? (mode & ~static_cast<mode_t>(0222)) : (mode | S_IWUSR);
  return ::chmod(resolved.c_str(), mode) == 0;
}

std::string TempFolder() {
  const char* env = std::getenv("TMPDIR");
  return WithSlash(env && *env ? env : "/tmp");
}

std::string MakeTempFile(std::string_view folder, std::string_view prefix) {
  std::string pattern = WithSlash(ResolvePath(folder)) + std::string(prefix) + "XXXXXX.tmp";
  int fd = ::mkstemps(pattern.data(), 4);
  if (fd < 0) return "";
  ::close(fd);
  return pattern;
}

std::string CurrentDir() {
  std::vector<char> buffer(256);
  while (!::getcwd(buffer.data(), buffer.size())) {
    if (errno != ERANGE || buffer.size() > (1u << 20)) return "";
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

bool ChangeDir(std::string_view path) {
  std::string resolved = ResolvePath(path);
  return !resolved.empty() && ::chdir(resolved.c_str()) == 0;
}

std::string AbsolutePath(std::string_view path) {
  std::string norm = NormalizePath(path);
  if (norm.empty() || norm[0] != '/') norm = CurrentDir() + "/" + norm;
  bool trailing = norm.back() == '/';
  std::vector<std::string_view> kept;
  for (std::string_view part : SplitElements(norm)) {
    if (part == ".") continue;
    if (part == "..") {
      if (!kept.empty()) kept.pop_back();
      continue;
    }
    kept.push_back(part);
  }
  std::string out;
  for (std::string_view part : kept) out += "/" + std::string(part);
  if (out.empty() || trailing) out += '/';
  return out;
}

bool IsFileLocked(std::string_view path) {
  std::string resolved = ResolvePath(path);
  struct stat st {};
  if (resolved.empty() || ::stat(resolved.c_str(), &st) != 0 || ::access(resolved.c_str(), R_OK) != 0)
    return true;
  // The kernel's lock table names every flock, POSIX and OFD lock by device and
  // inode. Opening the file ourselves to probe would drop this process's own
  // POSIX locks on it when closed, so the table is read instead.
  std::ifstream locks("/proc/locks");
  char device[64];
  std::snprintf(device, sizeof device, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  std::string line;
  while (std::getline(locks, line)) {
    std::istringstream fields(line);
    std::string field;
    while (fields >> field)
      if (field == device) return true;
  }
  return false;
}

}  // namespace plat
