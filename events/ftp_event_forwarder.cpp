// The FTP client's events reach its event manager's handlers through here.
#include "events/ftp_event_forwarder.h"

#include "events/event_manager.h"

void FTPEventForwarder::FireEvent(int32_t event, const QEN_String& argument_text) {
  if (manager_) manager_->Fire(event, argument_text, false, 1);
}
