// The shop object behind the Shop natives: an in-app store's requests and
// its three events. No store exists here: the shop is never initialised, so
// every request says so in the log and fails; the handler slots are there
// for a store to call.
#pragma once
#include <cstdint>
#include <vector>

#include "events/event_manager.h"
#include "events/service_object.h"
#include "foundation/core/handle_table.h"
#include "foundation/core/qen_string.h"

enum ShopEvent : int32_t {
  SHOP_EVENT_REQUESTITEMINFO = 0,
  SHOP_EVENT_PURCHASEITEM = 1,
  SHOP_EVENT_RESTOREITEM = 2,
};

// One item as the store describes it; what each field means is the store's.
struct ShopItemInfo {
  QEN_String text1, text2, text3;
  float number = 0.0f;
  QEN_String text4;
};

// What the store calls to report.
class ShopEventHandler {
 public:
  virtual ~ShopEventHandler() = default;
  // A code of 0 (success) then calls the platform's purchase hook.
  virtual void OnPurchaseItem(const QEN_String& item, int32_t code) = 0;
  virtual void OnItemInfo(int32_t code) = 0;
  // An event by name (letter case ignored) with the store's text; others do nothing.
  virtual void DoEvent(const char* name, const QEN_String& text) = 0;
  virtual void OnRestoreItem(const QEN_String& item, int32_t code) = 0;
};

class Shop final : public ShopEventHandler {
 public:
  static constexpr uint64_t kTypeMask = kPlatformServiceKindBit | (1ull << 3);
  static constexpr uint32_t kEventCount = 3;

  Shop();
  ~Shop() override;
  Shop(const Shop&) = delete;
  Shop& operator=(const Shop&) = delete;

  void Init();
  void Exit() {}
  bool IsInitialised() const { return initialised_ != 0; }
  EngineHandle GetHandle() const { return handle_; }
  EventManager& Events() { return events_; }

  // Store requests: uninitialised, each logs "Shop not initialized!" and fails.
  bool PurchaseItem(const QEN_String& item);
  bool RestoreItem(const QEN_String& item);
  bool IsItemPurchased(const QEN_String& item);
  bool RequestItemInfo(const std::vector<QEN_String>& items);
  bool IsItemInfoReady();
  bool GetItemInfoList(std::vector<ShopItemInfo>* items);

  void OnPurchaseItem(const QEN_String& item, int32_t code) override;
  void OnItemInfo(int32_t code) override;
  void DoEvent(const char* name, const QEN_String& text) override;
  void OnRestoreItem(const QEN_String& item, int32_t code) override;

 private:
  bool Ready() const;

  int32_t initialised_ = 0;
  EventManager events_;
  EngineHandle handle_ = 0;
};
