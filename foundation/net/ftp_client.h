// The FTP client behind the script FTP object: one kept connection and a
// blocking call per command. Every command that runs on a connection ends in
// the client's event 0 (command finished) with the command number and whether
// it failed.
#pragma once
#include <cstdint>

#include "foundation/core/handle_table.h"
#include "foundation/core/qen_string.h"

namespace plat {
class FtpSession;
}

// Command numbers, as scripts see them.
enum FTPCommand : uint32_t {
  FTP_COMMAND_INIT = 0,
  FTP_COMMAND_EXIT = 1,
  FTP_COMMAND_PUT_FILE = 2,
  FTP_COMMAND_GET_FILE = 3,
  FTP_COMMAND_DELETE_FILE = 4,
  FTP_COMMAND_RENAME_FILE = 5,
  FTP_COMMAND_CREATE_DIRECTORY = 6,
  FTP_COMMAND_REMOVE_DIRECTORY = 7,
  FTP_COMMAND_SET_DIRECTORY = 8,
  FTP_COMMAND_GET_DIRECTORY = 9,
  FTP_COMMAND_FIND_FILES = 10,
};

// Kinds of listing entries: the bits of FTPFileInfo::flags and of the kinds
// that FTPClient::FindFiles accepts.
enum FTPFileKind : uint32_t {
  FTP_FILE_NORMAL = 1,
  FTP_FILE_DIRECTORY = 2,
  FTP_FILE_SYSTEM = 4,
  FTP_FILE_HIDDEN = 8,
};

struct FTPFileInfo {
  QEN_String name;
  uint32_t flags = 0;
  uint64_t size = 0;
  // Windows file times (100 ns units since 1601); 0 when the server gives none.
  uint64_t creationTime = 0;
  uint64_t lastAccessTime = 0;
  uint64_t lastWriteTime = 0;
};

using FTPFindCallback = void (*)(void* user_data, const FTPFileInfo& info);

// Receives the client's events. The event manager takes this place: it turns
// the argument text into the handlers' values and calls them.
class FTPEventSink {
 public:
  virtual ~FTPEventSink() = default;
  virtual void FireEvent(int32_t event, const QEN_String& argument_text) = 0;
};

class FTPClient {
 public:
  static constexpr int32_t kEventCommandFinished = 0;

  FTPClient();
  ~FTPClient();
  FTPClient(const FTPClient&) = delete;
  FTPClient& operator=(const FTPClient&) = delete;

  bool Connect();
  bool Disconnect();
  bool PutFile(const QEN_String& local_name, const QEN_String& remote_name);
  bool GetFile(const QEN_String& remote_name, const QEN_String& local_name);
  bool DeleteFile(const QEN_String& name);
  bool RenameFile(const QEN_String& old_name, const QEN_String& new_name);
  bool CreateDirectory(const QEN_String& name);
  bool RemoveDirectory(const QEN_String& name);
  bool SetDirectory(const QEN_String& name);
  bool GetDirectory();
  // pattern: an optional remote folder and a name pattern ("*", "?"), e.g.
  // "logs/*.txt"; kinds: FTPFileKind bits.
  bool FindFiles(const QEN_String& pattern, uint32_t kinds, FTPFindCallback callback);
  // Fires event 0 with "@P<client handle>|@I<command>|@I<failed>".
  void OnCommandFinished(uint32_t command, uint32_t failed);
  void Finalise() {}

  void SetEventSink(FTPEventSink* sink) { sink_ = sink; }
  bool IsConnected() const { return connection_ != nullptr; }
  const QEN_String& GetCurrentDirectory() const { return currentDirectory_; }
  EngineHandle GetHandle() const { return handle_; }

  // Set by the owner before connecting; a port of 0 means the FTP port 21.
  QEN_String user;
  QEN_String password;
  QEN_String host;
  int32_t port = 0;
  // Handed to the listing callback.
  void* listingUserData = nullptr;
  // The object the client works for: its listings go to it.
  void SetOwner(void* owner) { listingUserData = owner; }

 private:
  bool Finish(uint32_t command, bool ok);
  void LogFailure();

  plat::FtpSession* connection_ = nullptr;
  FTPEventSink* sink_ = nullptr;
  QEN_String currentDirectory_;
  EngineHandle handle_ = 0;
};
