// SPDX-License-Identifier: Apache-2.0
// Android system properties, as the platform's C library offers them.
#pragma once

#include <stdint.h>

#define PROPERTY_KEY_MAX 32
#define PROPERTY_VALUE_MAX 92

#ifdef __cplusplus
extern "C" {
#endif

// Copies the value of key (at most PROPERTY_VALUE_MAX - 1 characters, always
// NUL-terminated) into value. When the property is unset or empty, copies
// default_value instead (truncated the same way; "" when null). Returns the
// length copied.
int property_get(const char* key, char* value, const char* default_value);

// The whole value parsed as an integer (decimal, 0x-hex or 0-octal, optional
// sign); default_value when unset, empty, not a number or out of range.
int32_t property_get_int32(const char* key, int32_t default_value);
int64_t property_get_int64(const char* key, int64_t default_value);

// Sets key to value. Returns 0, or -1 when key is null or empty, the value is
// PROPERTY_VALUE_MAX characters or longer, or key is a "ro." property that is
// already set.
int property_set(const char* key, const char* value);

#ifdef __cplusplus
}
#endif
