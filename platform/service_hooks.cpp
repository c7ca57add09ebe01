#include "platform/service_hooks.h"

namespace plat {
namespace {

ServiceHooks g_empty_hooks;
ServiceHooks* g_hooks = &g_empty_hooks;

}  // namespace

void SetServiceHooks(ServiceHooks* hooks) { g_hooks = hooks ? hooks : &g_empty_hooks; }

}  // namespace plat

bool Platform_Init() { return plat::g_hooks->Init(); }
void Platform_Final() { plat::g_hooks->Final(); }
void Platform_AdShown(int32_t system, bool full_screen) { plat::g_hooks->AdShown(system, full_screen); }
void Platform_AdHidden(int32_t system, bool full_screen) { plat::g_hooks->AdHidden(system, full_screen); }
void Platform_AdClicked(int32_t system, bool full_screen) { plat::g_hooks->AdClicked(system, full_screen); }
void Platform_ShopItemPurchased(const char* item) { plat::g_hooks->ShopItemPurchased(item ? item : ""); }
