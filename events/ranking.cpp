#include "events/ranking.h"

Ranking::Ranking() { handle_ = HandleRegister(this, kTypeMask); }

Ranking::~Ranking() {
  HandleUnregister(handle_);
  scores_.Free();
}
