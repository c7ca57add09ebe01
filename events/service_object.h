// What the advertising, shop, social and ranking objects share: their handle
// kinds, the table that turns an event name from a provider into its number,
// and the ready value list their handler slots fire with (a provider's text
// stays one field, whatever it holds).
#pragma once
#include <cstddef>
#include <cstdint>

#include "events/event_manager.h"
#include "foundation/core/qen_string.h"
#include "script/runtime/qen_script_list.h"

// Every service object carries this bit with one of its own.
constexpr uint64_t kPlatformServiceKindBit = 1ull << 50;

struct ServiceEventName {
  const char* name;
  int32_t event;
};

// Fires the event named (letter case ignored) with the text; false for a
// name the table lacks.
bool FireEventByName(EventManager& events, const ServiceEventName* names, size_t count, const char* name,
                     const QEN_String& text);

class EventValues {
 public:
  EventValues() = default;
  ~EventValues();
  EventValues(const EventValues&) = delete;
  EventValues& operator=(const EventValues&) = delete;

  EventValues& Text(const QEN_String& text);
  EventValues& Int(int32_t n);
  void Fire(EventManager& events, int32_t event);

 private:
  QEN_ScriptList list_;
};
