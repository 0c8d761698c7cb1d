// SPDX-License-Identifier: Apache-2.0
// Control API: the event manager's key/value board.
#pragma once

#include <hostplatform/CallTag.h>
#include <hostplatform/LogCursor.h>

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace hostplatform {

// Stores a value as another camera component would (e.g. "APP_TYPE" or
// "maxFps_25fps"); such values are not in the store log below.
void seedEvent(const std::string& key, const std::string& value);

// Empties the board and the store log.
void clearEvents();

// Every store made through the event manager (by the plug-in), even of an
// unchanged value: the latest 4096, oldest first, and how many in all.
struct EventStore {
  std::string key;
  std::string value;
  uint64_t call = callTag();
};
std::vector<EventStore> eventStores();
LogSince<EventStore> eventStoresSince(uint64_t cursor);
size_t eventStoreCount();

// Every key with its latest value.
std::map<std::string, std::string> eventSnapshot();

}  // namespace hostplatform
