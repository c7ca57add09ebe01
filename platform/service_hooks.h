// Where a port attaches its own platform services: the game's start and end,
// advertisements shown, hidden or clicked, and successful shop purchases.
// This platform has none, so the hooks do nothing; a test installs a
// recorder in their place to see when and with what they are called.
#pragma once
#include <cstdint>

namespace plat {

class ServiceHooks {
 public:
  virtual ~ServiceHooks() = default;
  // The answer is not used by the game.
  virtual bool Init() { return false; }
  virtual void Final() {}
  virtual void AdShown(int32_t system, bool full_screen) {}
  virtual void AdHidden(int32_t system, bool full_screen) {}
  virtual void AdClicked(int32_t system, bool full_screen) {}
  // item: UTF-8.
  virtual void ShopItemPurchased(const char* item) {}
};

// Null puts the empty hooks back. Game thread only.
void SetServiceHooks(ServiceHooks* hooks);

}  // namespace plat

bool Platform_Init();
void Platform_Final();
void Platform_AdShown(int32_t system, bool full_screen);
void Platform_AdHidden(int32_t system, bool full_screen);
void Platform_AdClicked(int32_t system, bool full_screen);
void Platform_ShopItemPurchased(const char* item);
