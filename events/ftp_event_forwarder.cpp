// The FTP client's events reach its event manager's handlers through here.
#include "script/runtime/ftp_event_forwarder.h"

#include "script/runtime/event_manager.h"

void FTPEventForwarder::FireEvent(int32_t event, const QEN_String& argument_text) {
  if (manager_) manager_->Fire(event, argument_text, false, 1);
}
