// FTPEventForwarder: the FTP client's event sink on the script side. The
// client lives in the foundation, which cannot see event managers, so it fires
// through this sink and the forwarder hands the event to the client's manager.
#pragma once
#include <cstdint>

#include "foundation/net/ftp_client.h"

class EventManager;

class FTPEventForwarder : public FTPEventSink {
 public:
  explicit FTPEventForwarder(EventManager* manager) : manager_(manager) {}

  // Fires the event now (the client's command has just ended on the game thread).
  void FireEvent(int32_t event, const QEN_String& argument_text) override;

 private:
  EventManager* manager_;  // not owned
};
