// What the Advertising, Social and Ranking natives reach of the game: the
// lists that keep advertising and social objects, and the name of the account
// running the program. The application shell implements it and installs it
// while a game exists; without one the natives create nothing.
#pragma once
#include <cstdint>

#include "foundation/core/qen_string.h"

class Advertising;
class QEN_ScriptContext;
class Social;

class PlatformServicesHost {
 public:
  virtual ~PlatformServicesHost() = default;

  virtual Advertising* NewAdvertising(int32_t system, QEN_ScriptContext* context) = 0;
  // Out of the list at once, destroyed by the next release pass; an object
  // not in the list: nothing.
  virtual void DeleteAdvertising(Advertising* advertising) = 0;
  virtual Social* NewSocial(int32_t system, QEN_ScriptContext* context) = 0;
  // Out of the list at once, destroyed at the game's final step.
  virtual void DeleteSocial(Social* social) = 0;
  virtual QEN_String GetUserName() = 0;
};

void SetPlatformServicesHost(PlatformServicesHost* host);
PlatformServicesHost* GetPlatformServicesHost();
