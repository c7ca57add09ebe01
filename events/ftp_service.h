// The FTP object behind the script FTP family: connection settings, the
// commands run through the FTP client, the last listing, and the one event
// (command finished) that scripts subscribe to. Every command is synchronous:
// its event has been dispatched when the call returns.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "events/event_manager.h"
#include "foundation/core/handle_table.h"
#include "foundation/core/qen_iunknown.h"
#include "foundation/core/qen_string.h"
#include "foundation/net/ftp_client.h"

enum FTPSystem : int32_t {
  FTP_SYSTEM_DEFAULT = 0,
  FTP_SYSTEM_FTP = 1,
  FTP_SYSTEM_DROPBOX = 2,
};

enum FTPProperty : int32_t {
  FTP_USER = 0,
  FTP_PASSWORD = 1,
  FTP_SERVER = 2,
  FTP_PORT = 3,
  FTP_FILES = 4,
  FTP_DIRECTORY = 5,
};

constexpr int32_t FTP_EVENT_COMMAND_FINISHED = 0;

class FTPOnCommandFinishedHandler {
 public:
  virtual ~FTPOnCommandFinishedHandler() = default;
  virtual void OnCommandFinished(uint32_t command, uint32_t failed) = 0;
};

class FTP final : public FTPOnCommandFinishedHandler, public QEN_IUnknown, private FTPEventSink {
 public:
  static constexpr uint64_t kTypeMask = 0x2000000ull << 32;

  explicit FTP(int32_t system);
  ~FTP() override;

  // Systems 0 and 1 have the client; any other answers false and fires nothing.
  bool HasClient() const { return client_ != nullptr; }
  int32_t System() const { return system_; }
  bool IsConnected() const { return connected_; }

  bool Init();
  void Exit();
  bool PutFile(const QEN_String& local_name, const QEN_String& remote_name);
  bool GetFile(const QEN_String& remote_name, const QEN_String& local_name);
  bool DeleteFile(const QEN_String& name);
  bool RenameFile(const QEN_String& old_name, const QEN_String& new_name);
  bool CreateDirectory(const QEN_String& name);
  bool RemoveDirectory(const QEN_String& name);
  bool SetDirectory(const QEN_String& name);
  bool GetDirectory();
  // kinds: FTPFileKind bits (1 files, 2 folders). The list is emptied first.
  bool FindFiles(const QEN_String& pattern, uint32_t kinds);

  // Only for the client systems; false (nothing stored) otherwise.
  bool SetText(int32_t property, const QEN_String& text);
  bool SetPort(int32_t port);
  FTPClient* Client() const { return client_.get(); }
  // "" until a GetDirectory succeeds, and again after one fails.
  const QEN_String& Directory() const { return directory_; }
  const std::vector<FTPFileInfo>& Files() const { return files_; }

  EventManager& Events() { return events_; }
  EngineHandle GetHandle() const { return handle_; }

  void OnCommandFinished(uint32_t command, uint32_t failed) override;

 private:
  // The client's event: "@P<client>|@I<command>|@I<failed>".
  void FireEvent(int32_t event, const QEN_String& argument_text) override;
  static void AddFileEntry(void* self, const FTPFileInfo& info);

  int32_t system_;
  std::unique_ptr<FTPClient> client_;
  bool connected_ = false;
  EventManager events_;
  std::vector<FTPFileInfo> files_;
  QEN_String directory_;
  EngineHandle handle_ = 0;
};
