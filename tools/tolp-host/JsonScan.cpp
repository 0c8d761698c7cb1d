// SPDX-License-Identifier: Apache-2.0
#include "JsonScan.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Scenario.h"

namespace tolphost {
namespace {

constexpr size_t kQuoted = 80;
constexpr size_t kUnquoted = 2000;

// The 20 bytes held back make room for the suffix: 100 bytes under a limit of 80 become the first
// 60 and "... (100 bytes)", 75 in all. A limit below 20 would wrap the subtraction.
std::string clipTo(const std::string& text, size_t limit) {
  if (text.size() <= limit) return text;
  return text.substr(0, limit - 20) + "... (" + std::to_string(text.size()) + " bytes)";
}

// Walks a text cJSON has parsed, so its structure is known to be sound;
// anything unexpected simply ends the walk.
class Scanner {
 public:
  Scanner(const std::string& text, const std::string& file) : mText(text), mFile(file) {}

  void value(const std::string& path) {
    skipSpace();
    if (mAt >= mText.size()) return;
    const char c = mText[mAt];
    if (c == '{') {
      object(path);
    } else if (c == '[') {
      array(path);
    } else if (c == '"') {
      string(path);
    } else if (c == '-' || std::isdigit(static_cast<unsigned char>(c))) {
      number(path);
    } else {
      while (mAt < mText.size() && std::isalpha(static_cast<unsigned char>(mText[mAt]))) ++mAt;  // true, false, null
    }
  }

 private:
  void skipSpace() {
    while (mAt < mText.size() && std::isspace(static_cast<unsigned char>(mText[mAt]))) ++mAt;
  }
  bool take(char c) {
    skipSpace();
    if (mAt >= mText.size() || mText[mAt] != c) return false;
    ++mAt;
    return true;
  }

  void object(const std::string& path) {
    ++mAt;
    // The empty object is handled first, because the loop below expects at least one member.
    if (take('}')) return;
    do {
      skipSpace();
      const size_t nameStart = mAt + 1;
      string(path);  // a bad escape in a member name is reported at the object
      // string leaves the position just past the closing quote, hence the extra 1. For "id" with
      // its opening quote at 10, nameStart is 11 and mAt ends at 14, which gives a length of 2.
      // Escapes in the name stay as written.
      const std::string name = mText.substr(nameStart, mAt - nameStart - 1);
      if (!take(':')) return;
      value(path.empty() ? name : path + "." + name);
    } while (take(','));
    take('}');
  }

  void array(const std::string& path) {
    ++mAt;
    if (take(']')) return;
    size_t index = 0;
    do value(path + "[" + std::to_string(index++) + "]");
    while (take(','));
    take(']');
  }

  void string(const std::string& path) {
    const size_t start = mAt++;
    while (mAt < mText.size() && mText[mAt] != '"') {
      if (mText[mAt] != '\\') {
        ++mAt;
        continue;
      }
      if (mAt + 1 < mText.size() && mText[mAt + 1] == 'u') {
        // The check above guarantees that mAt + 2 is at most the size, so substr cannot throw;
        // near the end of the text it returns fewer than four digits, which the length test
        // catches.
        const std::string digits = mText.substr(mAt + 2, 4);
        bool hex = digits.size() == 4;
        for (char d : digits) hex = hex && std::isxdigit(static_cast<unsigned char>(d));
        if (!hex)
          fail(path, "a \\u escape needs four hexadecimal digits, got \"\\u" + digits + "\" in " + quoted(start));
        // cJSON hands strings out as NUL-terminated text, so anything after such a character would
        // be lost to its readers.
        if (digits == "0000") fail(path, "\\u0000 (a NUL character) in " + quoted(start));
      }
      mAt += 2;
    }
    ++mAt;
  }

  void number(const std::string& path) {
    const size_t start = mAt;
    while (mAt < mText.size() && std::strchr("+-0123456789.eE", mText[mAt]) != nullptr) ++mAt;
    const std::string text = mText.substr(start, mAt - start);
    // strtod returns infinity on overflow, so 1e999 is refused, while 1e-999 merely becomes tiny
    // or zero and passes.
    if (std::isinf(std::strtod(text.c_str(), nullptr)))
      fail(path, "the number " + clipForMessage(text) + " is too large for a double");
  }

  // The string that starts at `start`, with its quotes, clipped.
  std::string quoted(size_t start) const {
    const size_t end = mText.find('"', start + 1);
    return "\"" + clipForMessage(mText.substr(start + 1, end == std::string::npos ? end : end - start - 1)) + "\"";
  }

  [[noreturn]] void fail(const std::string& path, const std::string& what) const {
    throw ScenarioError(mFile, path, what);
  }

  // Both are references, so a Scanner must not outlive the strings it was given; checkJsonScalars
  // uses one within a single statement.
  const std::string& mText;
  const std::string& mFile;
  size_t mAt = 0;
};

}  // namespace

void checkJsonScalars(const std::string& text, const std::string& file) { Scanner(text, file).value(""); }

std::string clipForMessage(const std::string& text) { return clipTo(text, kQuoted); }

std::string clipQuotedSpans(const std::string& text) {
  std::string out;
  size_t at = 0;
  for (;;) {
    const size_t open = text.find('"', at);
    // A missing opening quote is passed on as npos, so the one test below covers both no quote and
    // a quote without a partner.
    const size_t close = open == std::string::npos ? open : text.find('"', open + 1);
    // Between quoted texts are the message's own words (lists of names among
    // them), clipped only should a stray quote have put a value there.
    if (close == std::string::npos) return out + clipTo(text.substr(at), kUnquoted);
    out += clipTo(text.substr(at, open - at), kUnquoted) + "\"" +
           clipForMessage(text.substr(open + 1, close - open - 1)) + "\"";
    at = close + 1;
  }
}

// Clips each part between dots by itself, so that one very long member name does not cost the path
// the parts after it.
std::string clipPath(const std::string& path) {
  std::string out;
  size_t at = 0;
  for (;;) {
    const size_t dot = path.find('.', at);
    out += clipForMessage(path.substr(at, dot == std::string::npos ? dot : dot - at));
    if (dot == std::string::npos) return out;
    out += '.';
    at = dot + 1;
  }
}

}  // namespace tolphost
