// The Shop family: an in-app store's purchases, restores, item information
// and events. No store exists here: a shop is never initialised, so every
// store request logs "Shop not initialized!" and answers false.
#include <new>
#include <vector>

#include "api/core/native_registrars.h"
#include "api/services/service_event_natives.h"
#include "events/shop.h"

namespace {

using native_args::ReturnBool;
using native_args::Text;

Shop* ShopArg(QEN_Array* arguments, QEN_ScriptContext* context) {
  return Native_GetObjectAs<Shop>(context, native_args::Handle(arguments, 0), Shop::kTypeMask, "Shop");
}

QEN_ScriptValue* Shop_New(QEN_Array*, QEN_ScriptContext* context) {
  auto* shop = new (std::nothrow) Shop();
  if (shop && !shop->GetHandle()) {
    delete shop;
    shop = nullptr;
  }
  if (shop) shop->Init();
  return native_args::ReturnHandle(context, shop ? shop->GetHandle() : 0);
}

QEN_ScriptValue* Shop_Delete(QEN_Array* arguments, QEN_ScriptContext* context) {
  delete ShopArg(arguments, context);
  return nullptr;
}

// Requests that name one item.
template <bool (Shop::*Request)(const QEN_String&)>
QEN_ScriptValue* ItemRequest(QEN_Array* arguments, QEN_ScriptContext* context) {
  Shop* shop = ShopArg(arguments, context);
  return ReturnBool(context, shop && (shop->*Request)(Text(arguments, 1)));
}

// A list gives each item as text, a text one item; anything else, or an
// empty list, is no request at all.
QEN_ScriptValue* Shop_RequestItemInfo(QEN_Array* arguments, QEN_ScriptContext* context) {
  Shop* shop = ShopArg(arguments, context);
  QEN_ScriptValue* given = native_args::Value(arguments, 1);
  std::vector<QEN_String> items;
  if (const QEN_ScriptList* list = given ? given->GetList() : nullptr) {
    items.resize(list->GetCount());
    for (uint32_t i = 0; i < list->GetCount(); ++i) list->GetString(items[i], i);
  } else if (given && given->GetType() == TYPE_STRING) {
    items.push_back(Text(arguments, 1));
  }
  return ReturnBool(context, shop && !items.empty() && shop->RequestItemInfo(items));
}

QEN_ScriptValue* Shop_IsItemInfoReady(QEN_Array* arguments, QEN_ScriptContext* context) {
  Shop* shop = ShopArg(arguments, context);
  return ReturnBool(context, shop && shop->IsItemInfoReady());
}

QEN_ScriptValue* Shop_GetItemInfoList(QEN_Array* arguments, QEN_ScriptContext* context) {
  Shop* shop = ShopArg(arguments, context);
  QEN_ScriptList* list = nullptr;
  QEN_ScriptValue* result = native_args::ReturnList(context, &list);
  std::vector<ShopItemInfo> items;
  if (shop) shop->GetItemInfoList(&items);
  for (const ShopItemInfo& item : items) {
    QEN_ScriptList* entry = ScriptList_AddList(list, context);
    ScriptList_AddString(item.text1, entry, context);
    ScriptList_AddString(item.text2, entry, context);
    ScriptList_AddString(item.text3, entry, context);
    ScriptList_AddFloat(item.number, entry, context);
    ScriptList_AddString(item.text4, entry, context);
  }
  return result;
}

using service_natives::AddEventNative;
using service_natives::RemoveEventNative;

constexpr native_args::NativeRow kShopNatives[] = {
    {"Shop_New", Shop_New, 0, 0, TYPE_POINTER},
    {"Shop_Delete", Shop_Delete, 1, 1, TYPE_VOID},
    {"Shop_PurchaseItem", ItemRequest<&Shop::PurchaseItem>, 2, 2, TYPE_BOOL},
    {"Shop_RestoreItem", ItemRequest<&Shop::RestoreItem>, 2, 2, TYPE_BOOL},
    {"Shop_IsItemPurchased", ItemRequest<&Shop::IsItemPurchased>, 2, 2, TYPE_BOOL},
    {"Shop_RequestItemInfo", Shop_RequestItemInfo, 2, 2, TYPE_BOOL},
    {"Shop_IsItemInfoReady", Shop_IsItemInfoReady, 1, 1, TYPE_BOOL},
    {"Shop_GetItemInfoList", Shop_GetItemInfoList, 1, 1, TYPE_BOOL},
    {"Shop_AddEvent", AddEventNative<Shop, ShopArg>, 4, 4, TYPE_VOID},
    {"Shop_RemoveEvent", RemoveEventNative<Shop, ShopArg>, 3, 3, TYPE_VOID},
};

constexpr native_args::ConstantRow kShopConstants[] = {
    {"SHOP_EVENT_PURCHASEITEM", SHOP_EVENT_PURCHASEITEM},
    {"SHOP_EVENT_REQUESTITEMINFO", SHOP_EVENT_REQUESTITEMINFO},
    {"SHOP_EVENT_RESTOREITEM", SHOP_EVENT_RESTOREITEM},
    {"SHOP_ERROR_UNKNOWN", 1},
    {"SHOP_ERROR_CLIENT_INVALID", 2},
    {"SHOP_ERROR_PAYMENT_CANCELLED", 3},
    {"SHOP_ERROR_PAYMENT_INVALID", 4},
    {"SHOP_ERROR_PAYMENT_NOT_ALLOWED", 5},
    {"SHOP_ERROR_USER_CANCELLED", 6},
    {"SHOP_ERROR_VALIDATE_TRANSACTION_ID", 7},
    {"SHOP_ERROR_VALIDATE_STORE", 8},
    {"SHOP_ERROR_PRODUCT_PURCHASED", 9},
    {"SHOP_ERROR_PRODUCT_NOT_AVAILABLE", 10},
};

}  // namespace

void RegisterShopNatives(NativeLibrary* library) {
  native_args::RegisterRows(library, kShopNatives);
  native_args::RegisterConstants(library, kShopConstants);
}
