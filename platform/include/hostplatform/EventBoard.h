// Control API: the event manager's key/value board.
#pragma once

#include <map>
#include <string>

namespace hostplatform {

// Stores a value as another camera component would (e.g. "APP_TYPE").
void seedEvent(const std::string& key, const std::string& value);

// Empties the board.
void clearEvents();

// Every key with its latest value.
std::map<std::string, std::string> eventSnapshot();

}  // namespace hostplatform
