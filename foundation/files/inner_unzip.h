// The pack reader: one ZIP archive (stored and deflated entries) or one gzip
// file shown as a pack of a single entry. The central directory is kept as a
// sorted table; open entries are streams read through the reader's handles.
// The pack file is read through Files that the reader's opener gives it, so the
// file system can hand it a pack that lies inside another mounted pack.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class File;
struct FileInfo;

// Result codes of the reader's operations (the same numbers everywhere).
enum UnzipResult : int {
  UNZIP_OK = 0,
  UNZIP_ERR_OPEN_FILE = 1,       // Open: the pack file cannot be opened
  UNZIP_ERR_BAD_ARCHIVE = 2,     // Open: neither a usable ZIP nor a gzip file
  UNZIP_ERR_NOT_OPEN = 3,        // no pack open; in Open: a pack handle failed
  UNZIP_ERR_NO_ENTRY_SLOT = 4,   // all entry handles in use
  UNZIP_ERR_NOT_FOUND = 5,       // entry not in the table
  UNZIP_ERR_BAD_HANDLE = 6,      // handle out of range or not open
  UNZIP_ERR_NO_MEMORY = 7,       // entry stream cannot be allocated
  UNZIP_EOF = 8,                 // IsEOF: the entry is at its end
  UNZIP_ERR_NO_PACK_HANDLE = 9,  // no free pack handle, or entry data unusable
  UNZIP_ERR_SEEK_ORIGIN = 10,    // Seek: unknown origin
  UNZIP_ERR_SEEK_RANGE = 11,     // Seek: target outside the entry
};

constexpr int kUnzipMaxEntryStreams = 400;
constexpr int kUnzipPackHandles = 10;
constexpr int kUnzipArchiveZip = 1;
constexpr int kUnzipArchiveGzip = 2;

// Opens the pack file for reading, once for the probe and once for each pack
// handle; the reader owns and deletes the Files. Null when it cannot be opened.
using UnzipPackOpener = File* (*)(const char* path);
// The opener of a reader made without one: the path on disk, uncached.
File* UnzipOpenPackOnDisk(const char* path);

// Key byte tried when the end record cannot be found with the key the caller
// gave. Scrambling is obfuscation, not protection: this value is no secret and
// is a setting only so that games made with another value still open.
constexpr uint8_t kUnzipDefaultFallbackKey = 0x5A;
void SetUnzipFallbackKey(uint8_t key);
uint8_t GetUnzipFallbackKey();

// Name order of the entry table: ASCII letters and the Spanish accented
// lower-case letters fold to upper case; other bytes compare as they are.
int UnzipCompareNames(const char* a, const char* b);
// The same over at most n bytes (the prefix test of the listing).
int UnzipCompareNamesN(const char* a, const char* b, size_t n);

// One central-directory record, kept as a fixed 272-byte record.
struct UnzipEntry {
  char name[255];
  uint8_t method;
  uint32_t local_offset;
  uint32_t dos_time;
  uint32_t uncompressed_size;
  uint32_t compressed_size;
};
static_assert(sizeof(UnzipEntry) == 272);

class CUnzipFile;
struct UnzipPackHandle;

class CUnzip {
 public:
  virtual int Open(const char* path, uint8_t key) = 0;
  virtual void Close() = 0;
  virtual bool IsOpen() = 0;
  virtual bool FindFirst(char* buffer, int size, const char* prefix, bool recursive) = 0;
  virtual bool FindNext(char* buffer, int size, const char* prefix, bool recursive) = 0;
  virtual bool FindEntry(const char* name, uint32_t* dos_time) = 0;
  virtual bool GetFindInfo(FileInfo* info) = 0;
  virtual int OpenEntry(const char* name, int* handle) = 0;
  virtual int CloseEntry(int handle) = 0;
  virtual int ReadByte(int handle, uint8_t* byte) = 0;
  virtual int UngetByte(int handle, uint8_t byte) = 0;
  virtual int Read(int handle, void* buffer, uint32_t n, uint32_t* count) = 0;
  virtual int Seek(int handle, int64_t offset, int origin) = 0;
  virtual int GetSize(int handle, int64_t* size) = 0;
  virtual int Tell(int handle, int64_t* position) = 0;
  virtual int IsEOF(int handle) = 0;
  virtual ~CUnzip() = default;

  // Shared lifetime. Open entry Files, readers of packs that lie inside this
  // one (their pack handles are entry Files of this one) and open listings go
  // on reading through a reader after its owner has let it go: Discard deletes
  // it at once when nothing uses it, else the release of its last user does.
  // Only for readers made with new.
  void Discard();
  void AddUser() { ++users_; }
  void RemoveUser();
  bool IsDiscarded() const { return discarded_; }
  int GetUserCount() const { return users_; }

 protected:
  // A user that went away without its release (its stream was deleted by Close).
  void ForgetUser() {
    if (users_ > 0) --users_;
  }

 private:
  int users_ = 0;
  bool discarded_ = false;
};

class CInnerUnzip : public CUnzip {
 public:
  // The file system passes an opener that goes through FileSystemOpen.
  explicit CInnerUnzip(UnzipPackOpener opener = UnzipOpenPackOnDisk);
  ~CInnerUnzip() override;
  CInnerUnzip(const CInnerUnzip&) = delete;
  CInnerUnzip& operator=(const CInnerUnzip&) = delete;

  int Open(const char* path, uint8_t key) override;
  void Close() override;
  bool IsOpen() override { return open_; }
  bool FindFirst(char* buffer, int size, const char* prefix, bool recursive) override;
  bool FindNext(char* buffer, int size, const char* prefix, bool recursive) override;
  bool FindEntry(const char* name, uint32_t* dos_time) override;
  bool GetFindInfo(FileInfo* info) override;
  int OpenEntry(const char* name, int* handle) override;
  int CloseEntry(int handle) override;
  int ReadByte(int handle, uint8_t* byte) override;
  int UngetByte(int handle, uint8_t byte) override;
  int Read(int handle, void* buffer, uint32_t n, uint32_t* count) override;
  int Seek(int handle, int64_t offset, int origin) override;
  int GetSize(int handle, int64_t* size) override;
  int Tell(int handle, int64_t* position) override;
  int IsEOF(int handle) override;

  const std::string& GetPath() const { return path_; }
  uint8_t GetKey() const { return key_; }

 private:
  int GetEntryCount() const { return static_cast<int>(entries_.size()); }
  int OpenPack(uint8_t key);
  int ReadEndRecord(UnzipPackHandle& probe);
  bool ReadGzip(UnzipPackHandle& probe);
  void ReadCentralDirectory(UnzipPackHandle& probe, uint32_t offset, uint32_t count);
  int FindIndex(const char* name) const;
  CUnzipFile* Stream(int handle) const;
  int CheckHandle(int handle) const;

  UnzipPackOpener opener_;
  bool open_ = false;
  std::string path_;
  CUnzipFile* streams_[kUnzipMaxEntryStreams] = {};
  std::vector<UnzipEntry> entries_;
  int32_t cursor_ = 0;
  uint8_t key_ = 0;
  UnzipPackHandle* handles_[kUnzipPackHandles] = {};
};
