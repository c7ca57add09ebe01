#include "events/shop.h"

#include <iterator>

#include "foundation/core/log.h"
#include "platform/service_hooks.h"

namespace {

constexpr ServiceEventName kShopEventNames[] = {
    {"PURCHASEITEM", SHOP_EVENT_PURCHASEITEM},
    {"REQUESTITEMINFO", SHOP_EVENT_REQUESTITEMINFO},
    {"RESTOREITEM", SHOP_EVENT_RESTOREITEM},
};

}  // namespace

Shop::Shop() { handle_ = HandleRegister(this, kTypeMask); }

Shop::~Shop() {
  Exit();
  HandleUnregister(handle_);
}

void Shop::Init() {
  events_.Init(kEventCount);
  initialised_ = 0;
}

bool Shop::Ready() const {
  if (initialised_ == 0) Log("Shop not initialized!");
  // Nothing carries a request out on this platform.
  return false;
}

bool Shop::PurchaseItem(const QEN_String&) { return Ready(); }
bool Shop::RestoreItem(const QEN_String&) { return Ready(); }
bool Shop::IsItemPurchased(const QEN_String&) { return Ready(); }
bool Shop::RequestItemInfo(const std::vector<QEN_String>&) { return Ready(); }
bool Shop::IsItemInfoReady() { return Ready(); }

bool Shop::GetItemInfoList(std::vector<ShopItemInfo>* items) {
  if (items) items->clear();
  return Ready();
}

void Shop::OnPurchaseItem(const QEN_String& item, int32_t code) {
  EventValues().Text(item).Int(code).Fire(events_, SHOP_EVENT_PURCHASEITEM);
  if (code == 0) Platform_ShopItemPurchased(item.CStr());
}

void Shop::OnItemInfo(int32_t code) { EventValues().Int(code).Fire(events_, SHOP_EVENT_REQUESTITEMINFO); }

void Shop::DoEvent(const char* name, const QEN_String& text) {
  FireEventByName(events_, kShopEventNames, std::size(kShopEventNames), name, text);
}

void Shop::OnRestoreItem(const QEN_String& item, int32_t code) {
  EventValues().Text(item).Int(code).Fire(events_, SHOP_EVENT_RESTOREITEM);
}
