// The pack reader. Every offset and size read from the archive is checked
// against the pack file's size before it is used: a damaged or hostile pack
// ends in a result code, never in a read outside the data.
#include "foundation/files/inner_unzip.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "foundation/core/memory.h"
#include "foundation/files/file.h"
#include "foundation/files/file_info.h"

namespace {

constexpr uint32_t kBufferSize = 131072;
constexpr uint32_t kEndSignature = 0x06054B50;
constexpr uint32_t kCentralSignature = 0x02014B50;
constexpr uint32_t kLocalSignature = 0x04034B50;
constexpr uint32_t kCentralHeaderSize = 46;
constexpr uint32_t kLocalHeaderSize = 30;
constexpr uint32_t kEndRecordSize = 20;
constexpr uint32_t kEndSearchSpan = 0xFFFF;
constexpr uint32_t kEndSearchStep = 1024;
constexpr int kMethodStored = 0;
constexpr int kMethodDeflated = 8;
// A gzip trailer's size is only a claim: the block allocated for it is capped
// by deflate's best ratio (about 1032:1) and by an absolute limit.
constexpr uint64_t kGzipMaxRatio = 1032;
constexpr uint64_t kGzipMaxSize = 256u * 1024u * 1024u;

uint8_t g_fallback_key = kUnzipDefaultFallbackKey;

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Latin-1 lower-case accented letters that fold like ASCII letters.
struct AccentFold {
  uint8_t lower, upper;
};
constexpr AccentFold kAccentFolds[] = {{0xE1, 0xC1}, {0xE9, 0xC9}, {0xED, 0xCD}, {0xF1, 0xD1},
                                       {0xF3, 0xD3}, {0xFA, 0xDA}, {0xFC, 0xDC}};

struct FoldTable {
  uint8_t map[256];
  constexpr FoldTable() : map() {
    for (int i = 0; i < 256; ++i) map[i] = static_cast<uint8_t>(i >= 'a' && i <= 'z' ? i - 32 : i);
    for (const AccentFold& f : kAccentFolds) map[f.lower] = f.upper;
  }
};
constexpr FoldTable kFold;

const char* SkipDotSlash(const char* name) {
  while (name[0] == '.' && (name[1] == '/' || name[1] == '\\')) name += 2;
  return name;
}

}  // namespace

void SetUnzipFallbackKey(uint8_t key) { g_fallback_key = key; }
uint8_t GetUnzipFallbackKey() { return g_fallback_key; }

int UnzipCompareNames(const char* a, const char* b) {
  return UnzipCompareNamesN(a, b, SIZE_MAX);
}

// The end of a name takes part in the comparison, so "a" never equals "ab".
int UnzipCompareNamesN(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    int fa = kFold.map[static_cast<uint8_t>(a[i])];
    int fb = kFold.map[static_cast<uint8_t>(b[i])];
    if (fa != fb) return fa - fb;
    if (fa == 0) return 0;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Pack handles: one view of the pack file each, with its own position.

struct UnzipPackHandle {
  File* file = nullptr;
  uint8_t* block = nullptr;  // the whole entry once a gzip pack was unpacked
  uint32_t block_size = 0;
  uint32_t block_position = 0;
  bool free = true;
  int kind = kUnzipArchiveZip;
  bool unpacked = false;

  ~UnzipPackHandle() { Close(); }
  bool Open(UnzipPackOpener opener, const std::string& path, uint8_t key);
  void Close();
  bool SeekTo(uint32_t offset);
  uint32_t Read(void* buffer, uint32_t n);
  uint32_t GetSize();
  void SetKey(uint8_t key) {
    if (file) file->SetKey(key);
  }
  void TakeBlock(uint8_t* data, uint32_t size);
};

// Through the reader's opener (the file system's lets a pack lie inside another
// mounted pack); the File removes the key byte from everything it reads.
bool UnzipPackHandle::Open(UnzipPackOpener opener, const std::string& path, uint8_t key) {
  Close();
  if (path.empty()) return false;
  file = opener(path.c_str());
  SetKey(key);
  return file != nullptr;
}

void UnzipPackHandle::Close() {
  delete file;  // its destructor closes it
  file = nullptr;
  MemFree(block);
  block = nullptr;
  block_size = block_position = 0;
}

bool UnzipPackHandle::SeekTo(uint32_t offset) {
  if (block) {
    if (offset > block_size) return false;
    block_position = offset;
    return true;
  }
  if (!file) return false;
  int result = file->SeekTo(offset);
  // A memory File answers with the offset reached, the others with 0.
  return file->GetMode() == FILE_MODE_MEMORY ? result == static_cast<int64_t>(offset) : result == 0;
}

uint32_t UnzipPackHandle::Read(void* buffer, uint32_t n) {
  if (block) {
    uint32_t got = std::min(n, block_size - block_position);
    std::memcpy(buffer, block + block_position, got);
    block_position += got;
    return got;
  }
  return file ? file->ReadBytes(buffer, n) : 0;
}

uint32_t UnzipPackHandle::GetSize() {
  if (block) return block_size;
  if (!file) return 0;
  return static_cast<uint32_t>(std::clamp<int64_t>(file->GetSize(), 0, UINT32_MAX));
}

// The pack file is no longer needed once its one entry is unpacked.
void UnzipPackHandle::TakeBlock(uint8_t* data, uint32_t size) {
  Close();
  block = data;
  block_size = size;
}

namespace {

bool ReadAt(UnzipPackHandle& handle, uint32_t offset, void* buffer, uint32_t n) {
  return handle.SeekTo(offset) && handle.Read(buffer, n) == n;
}

}  // namespace

// ---------------------------------------------------------------------------
// One open entry.

class CUnzipFile {
 public:
  CUnzipFile() = default;
  virtual ~CUnzipFile();
  CUnzipFile(const CUnzipFile&) = delete;
  CUnzipFile& operator=(const CUnzipFile&) = delete;

  bool OpenZipEntry(UnzipPackHandle* pack, const UnzipEntry& entry);
  bool OpenGzip(UnzipPackHandle* pack, const UnzipEntry& entry);
  uint32_t Read(void* buffer, uint32_t n);
  void SeekTo(uint32_t target);
  void Unget(uint8_t byte);

  UnzipPackHandle* pack = nullptr;
  bool valid = false;
  bool end = false;
  uint32_t position = 0;
  uint32_t size = 0;

 private:
  bool Rewind();
  bool Fill();
  bool Inflate(uint8_t* out, uint32_t out_size, uint32_t* produced, bool* finished);
  void EndInflate();

  uint8_t* input_ = nullptr;
  uint8_t* window_ = nullptr;
  bool inflating_ = false;
  uint32_t window_start_ = 0;
  uint32_t window_end_ = 0;
  z_stream zs_{};
  uint32_t data_offset_ = 0;
  uint32_t read_position_ = 0;
  uint32_t packed_size_ = 0;
  uint32_t to_produce_ = 0;
  uint32_t to_read_ = 0;
  int method_ = kMethodStored;
};

CUnzipFile::~CUnzipFile() {
  EndInflate();
  MemFree(input_);
  MemFree(window_);
}

void CUnzipFile::EndInflate() {
  if (inflating_) inflateEnd(&zs_);
  inflating_ = false;
}

bool CUnzipFile::OpenZipEntry(UnzipPackHandle* handle, const UnzipEntry& entry) {
  pack = handle;
  valid = false;
  end = true;
  uint64_t pack_size = pack->GetSize();
  uint8_t header[kLocalHeaderSize];
  if (uint64_t{entry.local_offset} + kLocalHeaderSize > pack_size) return false;
  if (!ReadAt(*pack, entry.local_offset, header, kLocalHeaderSize)) return false;
  if (Le32(header) != kLocalSignature) return false;
  bool descriptor = (Le16(header + 6) & 8) != 0;
  method_ = Le16(header + 8);
  packed_size_ = descriptor ? entry.compressed_size : Le32(header + 18);
  size = descriptor ? entry.uncompressed_size : Le32(header + 22);
  uint64_t data = uint64_t{entry.local_offset} + kLocalHeaderSize + Le16(header + 26) + Le16(header + 28);
  if (method_ != kMethodStored && method_ != kMethodDeflated) return false;
  // A stored entry is read straight from the pack, so all of it must be there;
  // a deflated one must at least have all its compressed bytes.
  uint64_t needed = method_ == kMethodStored ? size : packed_size_;
  if (data + needed > pack_size) return false;
  data_offset_ = static_cast<uint32_t>(data);
  if (method_ == kMethodDeflated) {
    input_ = static_cast<uint8_t*>(MemAlloc(kBufferSize));
    window_ = static_cast<uint8_t*>(MemAlloc(kBufferSize));
    if (!input_ || !window_) return false;
  }
  valid = true;
  end = false;
  if (!Rewind()) return false;
  return pack->SeekTo(data_offset_);
}

bool CUnzipFile::Rewind() {
  EndInflate();
  if (method_ == kMethodDeflated) {
    std::memset(&zs_, 0, sizeof zs_);
    if (inflateInit2(&zs_, -MAX_WBITS) != Z_OK) {
      valid = false;
      end = true;
      return false;
    }
    inflating_ = true;
  }
  to_produce_ = size;
  to_read_ = packed_size_;
  read_position_ = data_offset_;
  position = window_start_ = window_end_ = 0;
  if (method_ == kMethodDeflated) Fill();
  return true;
}

// Runs inflate into out until it is full or inflate stops making progress.
bool CUnzipFile::Inflate(uint8_t* out, uint32_t out_size, uint32_t* produced, bool* finished) {
  zs_.next_out = out;
  zs_.avail_out = out_size;
  int status = Z_OK;
  while (zs_.avail_out > 0) {
    if (zs_.avail_in == 0 && to_read_ > 0) {
      uint32_t want = std::min(to_read_, kBufferSize);
      uint32_t got = pack->SeekTo(read_position_) ? pack->Read(input_, want) : 0;
      if (got == 0) to_read_ = 0;  // the pack ended early: no more input
      read_position_ += got;
      to_read_ -= std::min(got, to_read_);
      zs_.next_in = input_;
      zs_.avail_in = got;
    }
    status = inflate(&zs_, Z_SYNC_FLUSH);
    if (status != Z_OK) break;
  }
  *produced = out_size - zs_.avail_out;
  if (finished) *finished = status == Z_STREAM_END;
  return *produced > 0;
}

bool CUnzipFile::Fill() {
  window_start_ = position = window_end_;
  if (!inflating_) return false;
  uint32_t space = std::min(to_produce_, kBufferSize);
  uint32_t produced = 0;
  Inflate(window_, space, &produced, nullptr);
  to_produce_ -= produced;
  window_end_ = window_start_ + produced;
  return produced > 0;
}

uint32_t CUnzipFile::Read(void* buffer, uint32_t n) {
  auto* out = static_cast<uint8_t*>(buffer);
  if (!valid) return 0;
  if (method_ == kMethodStored) {
    if (position >= size) end = true;
    uint32_t want = std::min(n, size - std::min(position, size));
    uint32_t got = want ? pack->Read(out, want) : 0;
    position += got;
    if (got < want) end = true;
    return got;
  }
  uint32_t done = 0;
  while (done < n) {
    if (position >= window_end_ && !Fill()) {
      end = true;
      break;
    }
    uint32_t take = std::min(n - done, window_end_ - position);
    std::memcpy(out + done, window_ + (position - window_start_), take);
    position += take;
    done += take;
  }
  return done;
}

void CUnzipFile::SeekTo(uint32_t target) {
  end = false;
  if (method_ == kMethodStored) {
    position = target;
    pack->SeekTo(data_offset_ + target);
    return;
  }
  if (target < window_start_ && !Rewind()) return;
  while (target > window_end_) {
    if (!Fill()) {
      position = window_end_;
      return;
    }
  }
  position = target;
}

// Steps back one byte. A stored entry re-reads it from the pack; a deflated
// one puts the byte into the window, refilling it when the byte lies before.
void CUnzipFile::Unget(uint8_t byte) {
  if (!valid || position == 0) return;
  if (method_ == kMethodStored) {
    SeekTo(position - 1);
    return;
  }
  if (position <= window_start_) SeekTo(position - 1);
  else {
    --position;
    end = false;
  }
  if (position >= window_start_ && position < window_end_) window_[position - window_start_] = byte;
}

// A gzip pack is inflated whole into a block that the pack handle then owns;
// the entry reads that block as a stored entry.
bool CUnzipFile::OpenGzip(UnzipPackHandle* handle, const UnzipEntry& entry) {
  pack = handle;
  valid = false;
  end = true;
  method_ = kMethodStored;
  data_offset_ = 0;
  if (!pack->unpacked) {
    uint64_t claimed = entry.uncompressed_size;
    if (claimed > kGzipMaxSize || claimed > uint64_t{entry.compressed_size} * kGzipMaxRatio + 64)
      return false;
    uint32_t out_size = static_cast<uint32_t>(claimed);
    input_ = static_cast<uint8_t*>(MemAlloc(kBufferSize));
    auto* block = static_cast<uint8_t*>(MemAlloc(out_size ? out_size : 1));
    if (!input_ || !block || inflateInit2(&zs_, -MAX_WBITS) != Z_OK) {
      MemFree(block);
      return false;
    }
    inflating_ = true;
    to_read_ = entry.compressed_size;
    read_position_ = entry.local_offset;
    uint32_t produced = 0;
    bool finished = false;
    if (out_size) Inflate(block, out_size, &produced, &finished);
    // The trailer must tell the truth: nothing may come out beyond it.
    uint8_t extra = 0;
    uint32_t more = 0;
    if (!finished) Inflate(&extra, 1, &more, &finished);
    EndInflate();
    MemFree(input_);
    input_ = nullptr;
    if (produced != out_size || more != 0 || !finished) {
      MemFree(block);
      return false;
    }
    pack->TakeBlock(block, out_size);
    pack->unpacked = true;
  }
  size = pack->GetSize();
  packed_size_ = size;
  valid = true;
  end = false;
  return pack->SeekTo(0);
}

// ---------------------------------------------------------------------------
// The reader.

void CUnzip::Discard() {
  discarded_ = true;
  if (users_ == 0) delete this;
}

void CUnzip::RemoveUser() {
  if (users_ > 0) --users_;
  if (discarded_ && users_ == 0) delete this;
}

File* UnzipOpenPackOnDisk(const char* path) {
  auto* file = new (std::nothrow) File;
  if (file && file->Open(path, "rb", false, FILE_ENCODING_ANSI)) return file;
  delete file;
  return nullptr;
}

CInnerUnzip::CInnerUnzip(UnzipPackOpener opener) : opener_(opener ? opener : UnzipOpenPackOnDisk) {}

CInnerUnzip::~CInnerUnzip() { Close(); }

void CInnerUnzip::Close() {
  for (CUnzipFile*& stream : streams_) {
    if (stream) ForgetUser();
    delete stream;
    stream = nullptr;
  }
  for (UnzipPackHandle*& handle : handles_) {
    delete handle;
    handle = nullptr;
  }
  open_ = false;
  cursor_ = 0;
  std::vector<UnzipEntry>().swap(entries_);
}

int CInnerUnzip::Open(const char* path, uint8_t key) {
  Close();
  std::string name = path ? path : "";
  if (!name.empty() && name[0] == '"') {
    name.erase(0, 1);
    if (!name.empty()) name.pop_back();
  }
  path_ = name;
  int result = OpenPack(key);
  if (result != UNZIP_OK) Close();
  return result;
}

int CInnerUnzip::OpenPack(uint8_t key) {
  UnzipPackHandle probe;
  if (!probe.Open(opener_, path_, key)) return UNZIP_ERR_OPEN_FILE;
  key_ = key;
  int result = ReadEndRecord(probe);
  int kind = kUnzipArchiveZip;
  if (result != UNZIP_OK) {
    Close();
    probe.SetKey(0);
    if (ReadGzip(probe)) {
      result = UNZIP_OK;
      key_ = 0;
      open_ = true;
      kind = kUnzipArchiveGzip;
    }
  }
  probe.Close();
  if (result != UNZIP_OK) return result;
  for (UnzipPackHandle*& handle : handles_) {
    handle = new (std::nothrow) UnzipPackHandle;
    if (!handle || !handle->Open(opener_, path_, key_)) return UNZIP_ERR_NOT_OPEN;
    handle->kind = kind;
  }
  return UNZIP_OK;
}

namespace {

// Scans the last 64 KB backwards in overlapping windows for the end record's
// signature; 0 when there is none (an end record at offset 0 means no entries).
uint32_t FindEndRecord(UnzipPackHandle& probe) {
  uint32_t file_size = probe.GetSize();
  uint32_t max_back = std::min(file_size, kEndSearchSpan);
  uint8_t buffer[kEndSearchStep + 4];
  uint32_t back = 4;
  while (back < max_back) {
    back = std::min(back + kEndSearchStep, max_back);
    uint32_t read_pos = file_size - back;
    uint32_t read_size = std::min(kEndSearchStep + 4, file_size - read_pos);
    if (!ReadAt(probe, read_pos, buffer, read_size)) return 0;
    for (int64_t i = int64_t{read_size} - 4; i >= 0; --i)
      if (Le32(buffer + i) == kEndSignature) return read_pos + static_cast<uint32_t>(i);
  }
  return 0;
}

}  // namespace

int CInnerUnzip::ReadEndRecord(UnzipPackHandle& probe) {
  uint32_t end = FindEndRecord(probe);
  if (end == 0) {
    key_ = g_fallback_key;
    probe.SetKey(key_);
    end = FindEndRecord(probe);
  }
  if (end == 0) return UNZIP_ERR_BAD_ARCHIVE;
  uint8_t record[kEndRecordSize];
  if (!ReadAt(probe, end, record, kEndRecordSize)) return UNZIP_ERR_BAD_ARCHIVE;
  uint16_t disk = Le16(record + 4);
  uint16_t directory_disk = Le16(record + 6);
  uint16_t entries_here = Le16(record + 8);
  uint16_t entries_total = Le16(record + 10);
  uint32_t directory_size = Le32(record + 12);
  uint32_t directory_offset = Le32(record + 16);
  if (entries_here != entries_total || (disk != 0 && directory_disk != 0)) return UNZIP_ERR_BAD_ARCHIVE;
  if (uint64_t{end} < uint64_t{directory_offset} + directory_size) return UNZIP_ERR_BAD_ARCHIVE;
  open_ = true;
  // The directory is located from the end record, not from its stored offset.
  ReadCentralDirectory(probe, end - directory_size, entries_here);
  return UNZIP_OK;
}

void CInnerUnzip::ReadCentralDirectory(UnzipPackHandle& probe, uint32_t offset, uint32_t count) {
  std::vector<UnzipEntry> read;
  read.reserve(count);
  uint64_t at = offset;
  for (uint32_t i = 0; i < count && at <= UINT32_MAX; ++i) {
    uint8_t header[kCentralHeaderSize];
    if (!ReadAt(probe, static_cast<uint32_t>(at), header, kCentralHeaderSize)) break;
    if (Le32(header) != kCentralSignature) break;
    uint16_t name_length = Le16(header + 28);
    UnzipEntry entry{};
    uint32_t keep = std::min<uint32_t>(name_length, sizeof entry.name - 1);
    if (keep && probe.Read(entry.name, keep) != keep) break;
    entry.method = static_cast<uint8_t>(header[10]);
    entry.dos_time = Le32(header + 12);
    entry.compressed_size = Le32(header + 20);
    entry.uncompressed_size = Le32(header + 24);
    entry.local_offset = Le32(header + 42);
    if (entry.name[0]) read.push_back(entry);
    at += kCentralHeaderSize + name_length + Le16(header + 30) + Le16(header + 32);
  }
  // Same order as inserting each entry before its equals: names ascending,
  // equal names latest first.
  std::vector<uint32_t> order(read.size());
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    int c = UnzipCompareNames(read[a].name, read[b].name);
    return c != 0 ? c < 0 : a > b;
  });
  entries_.reserve(read.size());
  for (uint32_t i : order) entries_.push_back(read[i]);
}

bool CInnerUnzip::ReadGzip(UnzipPackHandle& probe) {
  uint32_t file_size = probe.GetSize();
  uint8_t header[10];
  if (!ReadAt(probe, 0, header, sizeof header)) return false;
  if (header[0] != 31 || header[1] != 139) return false;
  uint8_t flags = header[3];
  uint64_t at = sizeof header;
  if (flags & 4) {
    uint8_t length[2];
    if (probe.Read(length, 2) != 2) return false;
    at += 2 + Le16(length);
  }
  for (uint8_t text_flag : {uint8_t{8}, uint8_t{16}}) {
    if (!(flags & text_flag)) continue;
    if (at > file_size || !probe.SeekTo(static_cast<uint32_t>(at))) return false;
    uint8_t byte = 1;
    while (byte != 0) {
      if (probe.Read(&byte, 1) != 1) return false;
      ++at;
    }
  }
  if (flags & 2) at += 2;
  if (at + 8 > file_size) return false;
  uint8_t trailer[8];
  if (!ReadAt(probe, file_size - 8, trailer, sizeof trailer)) return false;
  UnzipEntry entry{};
  const std::string& path = path_;
  size_t slash = path.find_last_of("/\\:");
  std::string file_name = path.substr(slash == std::string::npos ? 0 : slash + 1);
  size_t dot = file_name.rfind('.');
  if (dot != std::string::npos) file_name.erase(dot);
  if (file_name.empty()) return false;
  std::snprintf(entry.name, sizeof entry.name, "%s", file_name.c_str());
  entry.method = kMethodDeflated;
  entry.local_offset = static_cast<uint32_t>(at);
  entry.uncompressed_size = Le32(trailer + 4);
  entry.compressed_size = static_cast<uint32_t>(file_size - at - 8);
  entries_.assign(1, entry);
  return true;
}

int CInnerUnzip::FindIndex(const char* name) const {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), name, [](const UnzipEntry& e, const char* n) {
    return UnzipCompareNames(e.name, n) < 0;
  });
  if (it == entries_.end() || UnzipCompareNames(it->name, name) != 0) return -1;
  return static_cast<int>(it - entries_.begin());
}

bool CInnerUnzip::FindFirst(char* buffer, int size, const char* prefix, bool recursive) {
  cursor_ = 0;
  return FindNext(buffer, size, prefix, recursive);
}

bool CInnerUnzip::FindNext(char* buffer, int size, const char* prefix, bool recursive) {
  if (!open_) return false;
  prefix = SkipDotSlash(prefix ? prefix : "");
  size_t length = std::strlen(prefix);
  while (cursor_ >= 0 && cursor_ < GetEntryCount()) {
    const UnzipEntry& entry = entries_[cursor_++];
    if (length && UnzipCompareNamesN(entry.name, prefix, length) != 0) continue;
    if (!recursive && std::strchr(entry.name + length, '\\')) continue;
    if (buffer && size > 0) std::snprintf(buffer, static_cast<size_t>(size), "%s", entry.name);
    return true;
  }
  return false;
}

bool CInnerUnzip::FindEntry(const char* name, uint32_t* dos_time) {
  if (!open_ || !name) return false;
  int index = FindIndex(name);
  if (index < 0) return false;
  if (dos_time) *dos_time = entries_[index].dos_time;
  return true;
}

bool CInnerUnzip::GetFindInfo(FileInfo* info) {
  if (cursor_ <= 0 || cursor_ > GetEntryCount() || !info) return false;
  const UnzipEntry& entry = entries_[cursor_ - 1];
  info->name = entry.name;
  info->creationTime = info->writeTime = entry.dos_time;
  info->size = entry.uncompressed_size;
  info->packedSize = entry.compressed_size;
  return true;
}

CUnzipFile* CInnerUnzip::Stream(int handle) const {
  if (handle < 0 || handle >= kUnzipMaxEntryStreams) return nullptr;
  return streams_[handle];
}

int CInnerUnzip::CheckHandle(int handle) const {
  if (!open_) return UNZIP_ERR_NOT_OPEN;
  return Stream(handle) ? UNZIP_OK : UNZIP_ERR_BAD_HANDLE;
}

int CInnerUnzip::OpenEntry(const char* name, int* handle) {
  if (handle) *handle = -1;
  if (!open_) return UNZIP_ERR_NOT_OPEN;
  int index = FindIndex(SkipDotSlash(name ? name : ""));
  if (index < 0) return UNZIP_ERR_NOT_FOUND;
  int slot = 0;
  while (slot < kUnzipMaxEntryStreams && streams_[slot]) ++slot;
  if (slot == kUnzipMaxEntryStreams) return UNZIP_ERR_NO_ENTRY_SLOT;
  auto* stream = new (std::nothrow) CUnzipFile;
  if (!stream) return UNZIP_ERR_NO_MEMORY;
  streams_[slot] = stream;
  UnzipPackHandle* pack = nullptr;
  for (UnzipPackHandle* candidate : handles_)
    if (candidate && candidate->free) {
      pack = candidate;
      break;
    }
  if (!pack) {
    delete stream;
    streams_[slot] = nullptr;
    return UNZIP_ERR_NO_PACK_HANDLE;
  }
  pack->free = false;
  AddUser();  // released by CloseEntry, on failure below too
  const UnzipEntry& entry = entries_[index];
  bool ok = pack->kind == kUnzipArchiveGzip ? stream->OpenGzip(pack, entry) : stream->OpenZipEntry(pack, entry);
  if (!ok) {
    CloseEntry(slot);
    return UNZIP_ERR_NO_PACK_HANDLE;
  }
  if (handle) *handle = slot;
  return UNZIP_OK;
}

int CInnerUnzip::CloseEntry(int handle) {
  int check = CheckHandle(handle);
  if (check != UNZIP_OK) return check;
  CUnzipFile* stream = streams_[handle];
  UnzipPackHandle* owner = nullptr;
  for (UnzipPackHandle* candidate : handles_)
    if (candidate && candidate == stream->pack) owner = candidate;
  if (!owner) return UNZIP_ERR_NO_PACK_HANDLE;
  owner->free = true;
  delete stream;
  streams_[handle] = nullptr;
  // May delete a discarded reader: nothing of it is touched after this.
  RemoveUser();
  return UNZIP_OK;
}

int CInnerUnzip::ReadByte(int handle, uint8_t* byte) {
  uint32_t count = 0;
  return Read(handle, byte, 1, &count);
}

int CInnerUnzip::UngetByte(int handle, uint8_t byte) {
  int check = CheckHandle(handle);
  if (check != UNZIP_OK) return check;
  streams_[handle]->Unget(byte);
  return UNZIP_OK;
}

int CInnerUnzip::Read(int handle, void* buffer, uint32_t n, uint32_t* count) {
  if (count) *count = 0;
  int check = CheckHandle(handle);
  if (check != UNZIP_OK) return check;
  uint32_t got = buffer && n ? streams_[handle]->Read(buffer, n) : 0;
  if (count) *count = got;
  return UNZIP_OK;
}

int CInnerUnzip::Seek(int handle, int64_t offset, int origin) {
  int check = CheckHandle(handle);
  if (check != UNZIP_OK) return check;
  CUnzipFile* stream = streams_[handle];
  int64_t base = 0;
  switch (origin) {
    case 0: base = 0; break;
    case 1: base = stream->position; break;
    case 2: base = stream->size; break;
    default: return UNZIP_ERR_SEEK_ORIGIN;
  }
  int64_t target = base + offset;
  if (target < 0 || target > int64_t{stream->size}) return UNZIP_ERR_SEEK_RANGE;
  if (stream->valid) stream->SeekTo(static_cast<uint32_t>(target));
  return UNZIP_OK;
}

int CInnerUnzip::GetSize(int handle, int64_t* size) {
  int check = CheckHandle(handle);
  if (check != UNZIP_OK) return check;
  if (size) *size = streams_[handle]->valid ? int64_t{streams_[handle]->size} : -1;
  return UNZIP_OK;
}

int CInnerUnzip::Tell(int handle, int64_t* position) {
  int check = CheckHandle(handle);
  if (check != UNZIP_OK) return check;
  if (position) *position = streams_[handle]->valid ? int64_t{streams_[handle]->position} : -1;
  return UNZIP_OK;
}

int CInnerUnzip::IsEOF(int handle) {
  int check = CheckHandle(handle);
  if (check != UNZIP_OK) return check;
  return streams_[handle]->end ? UNZIP_EOF : UNZIP_OK;
}
