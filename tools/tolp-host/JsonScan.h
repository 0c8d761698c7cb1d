// SPDX-License-Identifier: Apache-2.0
// Checks a JSON text that cJSON accepted for what cJSON lets through
// silently: a \u escape that is not four hexadecimal digits (cJSON makes it
// an empty string), \u0000 (which would cut the string there) and a number
// too large for a double (which would become infinity).
#pragma once

#include <string>

namespace tolphost {

// Throws ScenarioError with the JSON path of the first such value.
void checkJsonScalars(const std::string& text, const std::string& file);

// At most about 80 characters of a text quoted in a message.
std::string clipForMessage(const std::string& text);
// The same for every span of a message (quoted texts and what lies between
// them) and every member name of a JSON path.
std::string clipQuotedSpans(const std::string& text);
std::string clipPath(const std::string& path);

}  // namespace tolphost
