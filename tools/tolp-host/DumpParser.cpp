// SPDX-License-Identifier: Apache-2.0
#include "DumpParser.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "JsonScan.h"
#include "Scenario.h"

namespace tolphost {

// Reads the text of a camera service dump into a Dump: static characteristics, vendor tags, open
// devices and tag monitor events. parseDump() hands the lines in order to a Parser, which tries
// each as a service heading, a section heading and a monitor line before the current section's
// handler gets it. Entries and events span several lines, so each is held pending until a later
// line, or finish(), completes it. Text that breaks the expected form throws a DumpError with its
// line, while some entries and events that cannot be imported are skipped with a warning.
DumpError::DumpError(size_t line, const std::string& text, const std::string& why)
    : std::runtime_error("line " + std::to_string(line) + ": " + why + ": \"" + clipForMessage(text) + "\""),
      mLine(line) {}

// Only the vector that belongs to the type is counted; readRow() fills the same one.
size_t DumpValues::size() const {
  switch (type) {
    case AndroidType::Float:
    case AndroidType::Double: return reals.size();
    case AndroidType::Rational: return rationals.size();
    default: return integers.size();
  }
}

std::string DumpValues::text() const {
  std::string out;
  char buf[64];
  for (size_t i = 0; i < size(); ++i) {
    // Nine significant digits tell any two floats apart, and seventeen any two doubles.
    if (type == AndroidType::Float)
      std::snprintf(buf, sizeof(buf), "%.9g", reals[i]);
    else if (type == AndroidType::Double)
      std::snprintf(buf, sizeof(buf), "%.17g", reals[i]);
    else if (type == AndroidType::Rational)
      std::snprintf(buf, sizeof(buf), "%" PRId32 "/%" PRId32, rationals[i].numerator, rationals[i].denominator);
    else
      std::snprintf(buf, sizeof(buf), "%" PRId64, integers[i]);
    out += (i ? " " : "") + std::string(buf);
  }
  return out;
}

namespace {

// With position 0, rfind compares at the start alone and does not search the rest of the line.
bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

std::string trim(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t");
  // A blank text must leave here, as the length below is worked out from a found position.
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// A decimal or hexadecimal integer that is the whole text.
std::optional<long long> wholeInteger(const std::string& s, int base) {
  // strtoll reads an empty text as 0 and stops at its end, so it would pass for a number.
  if (s.empty()) return std::nullopt;
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would refuse
  // a good number.
  errno = 0;
  const long long v = std::strtoll(s.c_str(), &end, base);
  if (*end != '\0' || errno == ERANGE) return std::nullopt;
  return v;
}

// Splits a run of enum names printed with no separator ("ONOFF"), longest
// name first, going back where a longer name leaves a rest no name fits.
bool splitEnumNames(const char* s, size_t n, const AndroidTag& tag, std::vector<int64_t>& out) {
  // Nothing left means that every name taken so far fits. On failure each push has been undone, so
  // out is as the caller gave it. With names ON, ONCE and CEILING, "ONCEILING" first takes ONCE,
  // finds no name for "ILING", goes back and ends as ON, CEILING.
  if (n == 0) return true;
  std::vector<const AndroidEnum*> fits;
  // The recursion ends because each name shortens the rest, which relies on the table having no
  // empty name.
  for (const AndroidEnum& e : tag.enums)
    if (e.name.size() <= n && std::strncmp(s, e.name.c_str(), e.name.size()) == 0) fits.push_back(&e);
  std::sort(fits.begin(), fits.end(),
            [](const AndroidEnum* a, const AndroidEnum* b) { return a->name.size() > b->name.size(); });
  for (const AndroidEnum* e : fits) {
    out.push_back(e->value);
    if (splitEnumNames(s + e->name.size(), n - e->name.size(), tag, out)) return true;
    out.pop_back();
  }
  return false;
}

// Reads the items between a row's brackets into `values`. `named` gives the
// enum names the row may use; a key list may follow each value with its tag
// name in parentheses. Returns why it cannot, or an empty text.
std::string readRow(const std::string& row, const AndroidTag* named, DumpValues& values) {
  // Values are appended, so several rows can build up one entry or event. The row's buffer ends in
  // a NUL, which stops strtod, strtoll and sscanf there. After a failure some values may already
  // be stored; the callers throw in that case.
  const char* s = row.c_str();
  const char* const end = s + row.size();
  while (s < end) {
    if (std::isspace(static_cast<unsigned char>(*s))) {
      ++s;
      continue;
    }
    char* after = nullptr;
    errno = 0;
    switch (values.type) {
      case AndroidType::Float:
      case AndroidType::Double: {
        // strtod also reads "nan" and "inf", so those are accepted as values.
        const double v = std::strtod(s, &after);
        if (after == s) return "not a number";
        values.reals.push_back(v);
        break;
      }
      case AndroidType::Rational: {
        long long num = 0, den = 0;
        // sscanf does not count %n in its result: "(1 / 2" still returns 2, but leaves used at 0
        // because the ')' was not matched. The parts are read as long long so that the 32-bit
        // range can be checked before the casts.
        int used = 0;
        if (std::sscanf(s, "(%lld / %lld)%n", &num, &den, &used) != 2 || used == 0 || num < INT32_MIN ||
            num > INT32_MAX || den < INT32_MIN || den > INT32_MAX)
          return "not a rational \"(n / d)\"";
        values.rationals.emplace_back(static_cast<int32_t>(num), static_cast<int32_t>(den));
        after = const_cast<char*>(s) + used;
        break;
      }
      default: {
        if (*s == '(') {  // a key list's tag name
          const char* close = static_cast<const char*>(std::memchr(s, ')', static_cast<size_t>(end - s)));
          if (!close) return "a '(' without ')'";
          // The name is passed over unread; the value before it is already stored.
          after = const_cast<char*>(close) + 1;
          break;
        }
        if (std::isdigit(static_cast<unsigned char>(*s)) || *s == '-' || *s == '+') {
          const long long v = std::strtoll(s, &after, 10);
          // A sign with no digits leaves after at s and is refused here.
          if (after == s || errno == ERANGE) return "not an integer";
          if (values.type == AndroidType::Byte && (v < 0 || v > 255)) return std::to_string(v) + " is not a byte";
          if (values.type == AndroidType::Int32 && (v < INT32_MIN || v > INT32_MAX))
            return std::to_string(v) + " does not fit 32 bits";
          values.integers.push_back(v);
          break;
        }
        // s itself moves to the end of the run, and word keeps its start for the split and the
        // message.
        const char* word = s;
        while (s < end && (std::isalnum(static_cast<unsigned char>(*s)) || *s == '_')) ++s;
        if (s == word) return std::string("unexpected '") + *word + "'";
        if (!named || !splitEnumNames(word, static_cast<size_t>(s - word), *named, values.integers))
          return "\"" + std::string(word, s) + "\" is not a value name of " +
                 (named ? named->name + " (" + enumNameList(*named) + ")" : std::string("this tag"));
        after = const_cast<char*>(s);
        break;
      }
    }
    // Each case has set after beyond what it read, or returned, so the loop moves on every time.
    s = after;
  }
  return "";
}

// "[...]" rows: the text between the brackets, or nullopt.
std::optional<std::string> rowText(const std::string& trimmed) {
  // The length is tested first because front() and back() need a text that is not empty. "[]"
  // gives an empty row, which adds no values.
  if (trimmed.size() < 2 || trimmed.front() != '[' || trimmed.back() != ']') return std::nullopt;
  return trimmed.substr(1, trimmed.size() - 2);
}

// Keeps a reference to the Dump, which must outlive it. The last camera and the last device in the
// Dump are the ones being filled, so a section's handler relies on header() having added one.
class Parser {
 public:
  explicit Parser(Dump& dump) : mDump(dump) {}

  void line(size_t number, const std::string& raw) {
    // Number and raw text are kept so that fail() can quote the line from any depth.
    mNumber = number;
    mRaw = raw;
    const std::string t = trim(raw);
    // A bug report holds every service's dump; only the camera service's counts.
    if (startsWith(t, "DUMP OF SERVICE ")) {
      // Must run before the service changes, so that the open section is completed and checked. A
      // pending event is left to a later camera service line or to finish().
      endSection();
      const size_t colon = t.rfind(':');
      const std::string head = t.substr(0, colon);
      // The last word before the last colon is the name, so further words between "SERVICE" and
      // the name do no harm.
      mInCameraService = head.substr(head.rfind(' ') + 1) == "media.camera";
      mSawService = true;
      return;
    }
    // Without any service heading the text is taken as the camera service's dump alone, and all of
    // it is read.
    if (mSawService && !mInCameraService) return;
    // In "== ==", five characters long, the two marks would share the middle space, and header()
    // would subtract 6 from 5.
    if (startsWith(t, "== ") && t.size() > 5 && t.compare(t.size() - 3, 3, " ==") == 0) {
      endSection();
      header(t);
      return;
    }
    // Comes before the section's handler, since events may stand in any section or in none. It
    // also completes a pending event when another kind of line arrives.
    if (monitorLine(raw, t)) return;
    switch (mSection) {
      case Section::Static: staticLine(t); break;
      case Section::VendorTags: vendorTagLine(t); break;
      case Section::Dynamic: dynamicLine(t); break;
      case Section::None: break;
    }
  }

  // Must follow the last line: the last entry, the last event and the check for a cut array have
  // no later line to trigger them.
  void finish() {
    endSection();
    flushEvent();
  }

 private:
  enum class Section { None, Static, VendorTags, Dynamic };
  // Before: the array's opening line is still to come. Inside: entries and rows are being read.
  // Done: the rest of the section is passed over.
  enum class Array { Before, Inside, Done };

  // Blames the line being read. Errors about an earlier line, such as an entry's own, throw
  // DumpError directly with that line's number.
  [[noreturn]] void fail(const std::string& why) const { throw DumpError(mNumber, mRaw, why); }
  void warn(size_t line, const std::string& what) {
    mDump.warnings.push_back("line " + std::to_string(line) + ": " + what);
  }

  int32_t cameraId(const std::string& text) {
    const std::optional<long long> v = wholeInteger(text, 10);
    if (!v || *v < 0 || *v > 255) fail("a camera id must be a number from 0 to 255, got \"" + text + "\"");
    return static_cast<int32_t>(*v);
  }

  void header(const std::string& t) {
    // Drops the three characters of each mark. endSection() has already run, so a heading that
    // matches nothing below leaves Section::None, and just monitor lines are read under it.
    const std::string inner = t.substr(3, t.size() - 6);
    const auto endsWith = [&](const char* suffix) {
      const size_t n = std::strlen(suffix);
      return inner.size() >= n && inner.compare(inner.size() - n, n, suffix) == 0;
    };
    if (startsWith(inner, "Camera HAL device ") && endsWith(" static information:")) {
      // "<provider name>/<id> (vX.Y)"
      std::string device = inner.substr(std::strlen("Camera HAL device "));
      // "internal/0 (v3.4)" is cut to "internal/0" here and to "0" below. Without a slash, rfind
      // gives npos, and adding 1 wraps to 0, so the whole text is the id.
      device = device.substr(0, device.find(' '));
      beginStatic(cameraId(device.substr(device.rfind('/') + 1)));
    } else if (startsWith(inner, "Camera ") && !startsWith(inner, "Camera device ") &&
               (endsWith(" static information:") || endsWith(" information:"))) {
      // "Camera 0 static information:" gives the id "0". "Camera device" headings are kept out
      // above, as their next word is no id.
      const std::string rest = inner.substr(std::strlen("Camera "));
      beginStatic(cameraId(rest.substr(0, rest.find(' '))));
    } else if (inner == "Vendor tags:") {
      mSection = Section::VendorTags;
    } else if (startsWith(inner, "Camera device ") && endsWith(" dynamic info:")) {
      const std::string rest = inner.substr(std::strlen("Camera device "));
      mSection = Section::Dynamic;
      mDump.devices.emplace_back();
      mDump.devices.back().id = cameraId(rest.substr(0, rest.find(' ')));
    }
  }

  void beginStatic(int32_t id) {
    mSection = Section::Static;
    mArray = Array::Before;
    mDump.cameras.emplace_back();
    mDump.cameras.back().id = id;
    mDump.cameras.back().line = mNumber;
  }

  void endSection() {
    // The pending entry is stored first, while its camera is still the last one. An array that
    // promised 120 entries and showed 118 then throws, with the array's opening line as the place.
    // Setting None makes a second call harmless.
    if (mSection == Section::Static) {
      finishEntry();
      if (mArray == Array::Inside && mEntriesSeen < mEntriesExpected)
        throw DumpError(mArrayLine, mArrayText,
                        "the array holds " + std::to_string(mEntriesExpected) + " entries, the dump prints " +
                            std::to_string(mEntriesSeen) + " (cut short?)");
    }
    mSection = Section::None;
  }

  // ---- static characteristics

  void staticLine(const std::string& t) {
    if (startsWith(t, "Dumping camera metadata array:")) {
      if (mArray != Array::Before) {
        warn(mNumber, "a second metadata array in one camera's section is not imported");
        // The entry still pending is not lost: endSection() completes it.
        mArray = Array::Done;
        return;
      }
      unsigned long long entries = 0, capacity = 0;
      // Both numbers must be there for the line to count; the capacity is not used further.
      if (std::sscanf(t.c_str(), "Dumping camera metadata array: %llu / %llu entries", &entries, &capacity) != 2)
        fail("expected \"Dumping camera metadata array: N / M entries, ...\"");
      mArray = entries ? Array::Inside : Array::Done;
      mEntriesExpected = entries;
      mEntriesSeen = 0;
      mArrayLine = mNumber;
      mArrayText = mRaw;
      return;
    }
    if (mArray != Array::Inside || t.empty()) return;
    // Would otherwise reach entryHeader() and fail as a malformed entry.
    if (startsWith(t, "Version:")) return;
    if (const std::optional<std::string> row = rowText(t)) {
      // These rows belong to an entry whose type is unknown, for which no mEntry exists.
      if (mSkipRows) return;
      if (!mEntry) fail("a value row before any entry");
      const std::string why = readRow(*row, mEntryNames, mEntry->values);
      if (!why.empty()) fail(why);
      return;
    }
    // Tested after the rows, because the last entry is counted at its header and its rows follow.
    // With 2 entries expected, the second one's rows still get in, and the next other line ends
    // the array.
    if (mEntriesSeen == mEntriesExpected) {  // the array is done; what follows is the section's
      finishEntry();
      mArray = Array::Done;
      return;
    }
    entryHeader(t);
  }

  // "<section>.<name> (<id hex>): <type>[<count>]"
  void entryHeader(const std::string& t) {
    // An entry has no end mark, so the next header completes it.
    finishEntry();
    const size_t open = t.find(" (");
    const size_t close = t.find("): ", open == std::string::npos ? 0 : open);
    // Each search starts where the one before ended. "a.b (10): int32[4]" gives the name "a.b",
    // the id 0x10, the type "int32" and the count 4.
    const size_t bracket = t.find('[', close == std::string::npos ? 0 : close);
    if (open == std::string::npos || close == std::string::npos || bracket == std::string::npos || t.back() != ']')
      fail("not an entry \"<section>.<name> (<id>): <type>[<count>]\" or a value row");
    const std::optional<long long> id = wholeInteger(t.substr(open + 2, close - open - 2), 16);
    const std::optional<long long> count = wholeInteger(t.substr(bracket + 1, t.size() - bracket - 2), 10);
    if (!id || *id < 0 || *id > UINT32_MAX || !count || *count < 0) fail("a bad tag id or count");
    const std::string type = t.substr(close + 3, bracket - close - 3);
    DumpEntry e;
    e.line = mNumber;
    e.printedName = t.substr(0, open);
    e.id = static_cast<uint32_t>(*id);
    e.count = static_cast<size_t>(*count);
    // Counted before the type is known, so that skipped entries still add up to the number the
    // array promised.
    ++mEntriesSeen;
    if (type == "unknown") {
      warn(mNumber, e.printedName + " (" + hexId(e.id) + ") has a type the dump does not know: skipped");
      mSkipRows = true;
      return;
    }
    const std::optional<AndroidType> known = androidTypeByName(type);
    if (!known) fail("unknown item type \"" + type + "\"");
    e.values.type = *known;
    // Found by id for the value names, whereas the checks below look up the printed name. A name
    // that is not in the table, such as a vendor tag's, is accepted with the dump's own id and
    // type.
    const AndroidTag* standard = androidTag(e.id);
    if (const AndroidTag* byName = androidTag(e.printedName)) {
      if (byName->id != e.id)
        fail(e.printedName + " is " + hexId(byName->id) + " in Android's tag table, the dump gives " + hexId(e.id));
      if (byName->type != e.values.type)
        fail(e.printedName + " is " + androidTypeName(byName->type) + " in Android's tag table, the dump gives " +
             type);
    }
    mEntryNames = standard && !standard->enums.empty() ? standard : nullptr;
    mEntry = std::make_unique<DumpEntry>(std::move(e));
  }

  void finishEntry() {
    // Nothing was stored for a skipped entry, so clearing the flag is all it takes to end it.
    if (mSkipRows) {
      mSkipRows = false;
      return;
    }
    if (!mEntry) return;
    // Moved out before the checks, so that mEntry is empty on each way out.
    DumpEntry e = std::move(*mEntry);
    mEntry.reset();
    const std::string what = e.printedName + " (" + hexId(e.id) + ")";
    if (e.values.size() > e.count)
      throw DumpError(
          e.line, e.printedName,
          what + " prints " + std::to_string(e.values.size()) + " values for a count of " + std::to_string(e.count));
    // Too many values contradict the count and throw above; too few only drop the entry. With 16
    // of 20 printed none are kept, so each stored entry holds exactly count values.
    if (e.values.size() < e.count) {
      warn(e.line, what + ": " + std::to_string(e.values.size()) + " of " + std::to_string(e.count) +
                       " values printed (cut by the dump): skipped");
      return;
    }
    // Ids must be unique within one camera; the same id in another camera's section is fine.
    // Skipped entries are not compared.
    for (const DumpEntry& earlier : mDump.cameras.back().entries)
      if (earlier.id == e.id)
        throw DumpError(e.line, e.printedName,
                        what + " is dumped twice, first at line " + std::to_string(earlier.line));
    mDump.cameras.back().entries.push_back(std::move(e));
  }

  // ---- vendor tags: "0x80000000 (name) with type 3 (int64) defined in section org.x.y"

  void vendorTagLine(const std::string& t) {
    // Other lines of this section are passed over.
    if (!startsWith(t, "0x")) return;
    // Each width in the format is one less than its buffer, which leaves room for the closing NUL.
    char name[256], typeName[32], section[256];
    unsigned long long id = 0;
    int typeCode = 0;
    if (t.size() > 500 ||
        std::sscanf(t.c_str(), "0x%llx (%255[^)]) with type %d (%31[^)]) defined in section %255s", &id, name,
                    &typeCode, typeName, section) != 5 ||
        id > UINT32_MAX)
      fail("not a vendor tag \"0x<id> (<name>) with type <n> (<type>) defined in section <section>\"");
    // The type is taken from its printed name; the numeric code is read just to get past it.
    const std::optional<AndroidType> type = androidTypeByName(typeName);
    if (!type) fail("unknown item type \"" + std::string(typeName) + "\"");
    mDump.vendorTags.push_back({static_cast<uint32_t>(id), section, name, *type});
  }

  // ---- an open device

  void dynamicLine(const std::string& t) {
    // header() added this device. Lines that match none of the forms below are ignored.
    DumpDevice& d = mDump.devices.back();
    if (startsWith(t, "Client package:")) {
      d.clientPackage = trim(t.substr(std::strlen("Client package:")));
    } else if (startsWith(t, "Operation mode:")) {
      // The last parentheses hold the number, so the mode's name may contain others. Base 0 lets
      // it be decimal or hexadecimal: "(0x8001)" gives 32769.
      const size_t open = t.rfind('('), close = t.rfind(')');
      const std::optional<long long> mode = open != std::string::npos && close > open
                                                ? wholeInteger(t.substr(open + 1, close - open - 1), 0)
                                                : std::nullopt;
      if (!mode || *mode < 0 || *mode > UINT32_MAX) fail("expected \"Operation mode: NAME (number)\"");
      d.operationMode = static_cast<uint32_t>(*mode);
    } else if (startsWith(t, "Stream[")) {
      int index = 0, used = 0;
      char direction[16] = {0};
      // used is where the match ended, and comparing it with the length refuses trailing text:
      // "Stream[0]: Output" must end at 17.
      if (std::sscanf(t.c_str(), "Stream[%d]: %15s%n", &index, direction, &used) != 2 ||
          static_cast<size_t>(used) != t.size() ||
          (std::strcmp(direction, "Output") != 0 && std::strcmp(direction, "Input") != 0))
        fail("expected \"Stream[<n>]: Output\" or \"Input\"");
      DumpStream s;
      s.index = index;
      s.input = std::strcmp(direction, "Input") == 0;
      // The dimension and physical id lines that follow fill in this last stream.
      d.streams.push_back(s);
    } else if (startsWith(t, "Dims:")) {
      int w = 0, h = 0, used = 0;
      unsigned int format = 0, dataSpace = 0;
      if (d.streams.empty()) fail("stream dimensions before any \"Stream[<n>]:\" line");
      if (std::sscanf(t.c_str(), "Dims: %d x %d, format 0x%x, dataspace 0x%x%n", &w, &h, &format, &dataSpace, &used) !=
              4 ||
          static_cast<size_t>(used) != t.size() || w < 0 || h < 0)
        fail("expected \"Dims: <w> x <h>, format 0x<hex>, dataspace 0x<hex>\"");
      DumpStream& s = d.streams.back();
      s.width = w;
      s.height = h;
      s.format = format;
      s.dataSpace = dataSpace;
    } else if (startsWith(t, "Physical camera id:")) {
      if (d.streams.empty()) fail("a physical camera id before any \"Stream[<n>]:\" line");
      const std::string id = trim(t.substr(std::strlen("Physical camera id:")));
      // An empty id is allowed and leaves the stream's physicalId as it was.
      if (!id.empty()) d.streams.back().physicalId = cameraId(id);
    }
  }

  // ---- the tag monitor's events, in a device's section or on their own

  bool monitorLine(const std::string& raw, const std::string& t) {
    // The raw line is needed because trimming removes the indent that marks a continuation row.
    // Rows of a skipped event are taken here too, or they would reach the section's handler as its
    // own.
    if ((mEvent || mSkipEvent) && !raw.empty() && std::isspace(static_cast<unsigned char>(raw[0])) && !t.empty() &&
        t[0] == '[') {
      eventRow(t);
      return true;
    }
    // Does not complete the event, so more rows may follow. mLastFrame lets the ids find their
    // frame when the event was skipped or already stored.
    if (startsWith(t, "output stream ids:") || startsWith(t, "input stream id:")) {
      if (!mEvent && !mLastFrame) fail("stream ids before any monitored event");
      streamIds(t);
      return true;
    }
    // The digit tells "f12:..." from entry names that begin with f, such as "flash.mode".
    if (t.size() < 2 || t[0] != 'f' || !std::isdigit(static_cast<unsigned char>(t[1]))) {
      flushEvent();
      return false;
    }
    // Must come first: event() replaces mEvent, and a skip flag left set would swallow the new
    // event's rows.
    flushEvent();
    event(t);
    return true;
  }

  void event(const std::string& t) {
    unsigned long long frame = 0;
    long long timestamp = 0;
    int used = 0;
    // As %n is not counted, used at 0 shows that "ns:" was missing. The frame is read wider than
    // it is stored, so that one beyond 32 bits is refused and not cut.
    if (std::sscanf(t.c_str(), "f%llu:%lldns:%n", &frame, &timestamp, &used) != 2 || used == 0 || frame > UINT32_MAX)
      fail("expected \"f<frame>:<timestamp>ns: [camera] REQ:|RES:<tag>: [values]\"");
    std::string rest = trim(t.substr(static_cast<size_t>(used)));
    MonitorEvent e;
    e.line = mNumber;
    e.frame = static_cast<uint32_t>(frame);
    if (!startsWith(rest, "REQ:") && !startsWith(rest, "RES:")) {
      // Whatever stands before REQ: or RES: is a physical camera id, as in "f12:345ns: 2 RES:...".
      const size_t space = rest.find(' ');
      if (space == std::string::npos) fail("expected REQ: or RES: after the camera id");
      e.physicalId = cameraId(rest.substr(0, space));
      rest = trim(rest.substr(space));
    }
    if (!startsWith(rest, "REQ:") && !startsWith(rest, "RES:")) fail("expected REQ: or RES:");
    e.request = startsWith(rest, "REQ:");
    rest = trim(rest.substr(4));
    const size_t colon = rest.find(':');
    if (colon == std::string::npos || colon == 0) fail("expected \"<section>.<name>: \" after REQ: or RES:");
    e.name = rest.substr(0, colon);
    rest = trim(rest.substr(colon + 1));
    // Stream ids may end the line, the input's after the outputs'.
    mLastFrame = e.frame;
    // The input mark is cut off first because it stands last. Taken first, the outputs' text would
    // run on into "input stream id:" and fail as numbers. mEvent is empty at this point, so
    // streamIds() uses the mLastFrame just set.
    for (const char* mark : {"input stream id:", "output stream ids:"})
      if (const size_t at = rest.find(mark); at != std::string::npos) {
        streamIds(rest.substr(at));
        rest = trim(rest.substr(0, at));
      }
    const AndroidTag* standard = androidTag(e.name);
    const DumpVendorTag* vendor = nullptr;
    // Events give a vendor tag as "section.name". It is known only if the vendor tag section came
    // earlier in the text.
    for (const DumpVendorTag& v : mDump.vendorTags)
      if (v.section + "." + v.name == e.name) vendor = &v;
    if (!standard && !vendor) {
      warn(mNumber, e.name + ": not a standard tag nor a dumped vendor tag: its events are skipped");
      mSkipEvent = true;
      return;
    }
    // A standard tag wins over a vendor tag of the same name.
    e.id = standard ? standard->id : vendor->id;
    e.values.type = standard ? standard->type : vendor->type;
    mEventNames = standard && !standard->enums.empty() ? standard : nullptr;
    if (rest == "(Removed)") {
      e.removed = true;
    } else if (!rest.empty()) {
      // eventRow() writes into mEvent, so the event has to be moved there before its first row is
      // read.
      mEvent = std::make_unique<MonitorEvent>(std::move(e));
      eventRow(rest);
      return;
    }
    // Removed, or still without values: the indented rows that follow may add them.
    mEvent = std::make_unique<MonitorEvent>(std::move(e));
  }

  void eventRow(const std::string& t) {
    // Must come before the row is read, as mEvent is null while an event is skipped.
    if (mSkipEvent) return;
    const std::optional<std::string> row = rowText(t);
    if (!row) fail("expected values as \"[...]\"");
    const std::string why = readRow(*row, mEventNames, mEvent->values);
    if (!why.empty()) fail(why);
  }

  void flushEvent() {
    mSkipEvent = false;
    if (!mEvent) return;
    mDump.events.push_back(std::move(*mEvent));
    mEvent.reset();
  }

  void streamIds(const std::string& t) {
    // The caller has made sure that one of the two is set.
    const uint32_t frame = mEvent ? mEvent->frame : *mLastFrame;
    // Ids for the same frame as the last record join it, so outputs 1 2 and input 3 of frame 7 end
    // up together.
    if (mDump.streamIds.empty() || mDump.streamIds.back().frame != frame) mDump.streamIds.push_back({frame, {}, {}});
    MonitorStreams& s = mDump.streamIds.back();
    const bool output = startsWith(t, "output stream ids:");
    DumpValues ids;
    const std::string why = readRow(t.substr(t.find(':') + 1), nullptr, ids);
    // An input line must name exactly one stream; an output line may name none.
    if (!why.empty() || (!output && ids.integers.size() != 1)) fail("expected stream ids as numbers");
    for (const int64_t id : ids.integers) {
      if (id < INT32_MIN || id > INT32_MAX) fail("a stream id beyond 32 bits");
      if (output)
        s.outputIds.push_back(static_cast<int32_t>(id));
      else
        s.inputId = static_cast<int32_t>(id);
    }
  }

  Dump& mDump;
  size_t mNumber = 0;
  std::string mRaw;
  bool mSawService = false;
  bool mInCameraService = false;
  Section mSection = Section::None;
  Array mArray = Array::Before;
  unsigned long long mEntriesExpected = 0;
  unsigned long long mEntriesSeen = 0;
  // Where the array began, kept because a cut array is noticed only at the section's end.
  size_t mArrayLine = 0;
  std::string mArrayText;
  std::unique_ptr<DumpEntry> mEntry;  // optional<> of these trips GCC's maybe-uninitialized
  // Null when the tag has no value names; readRow() then refuses words.
  const AndroidTag* mEntryNames = nullptr;
  bool mSkipRows = false;
  std::unique_ptr<MonitorEvent> mEvent;
  const AndroidTag* mEventNames = nullptr;
  bool mSkipEvent = false;
  // Not cleared when an event is stored, so that a later stream id line still finds its frame.
  std::optional<uint32_t> mLastFrame;
};

}  // namespace

// A DumpError passes through to the caller and the partly filled Dump is lost. An empty text gives
// an empty Dump.
Dump parseDump(const std::string& text) {
  Dump dump;
  Parser parser(dump);
  size_t number = 0, begin = 0;
  while (begin < text.size()) {
    // A last line without a newline ends at the text's size: for "a\nb" the ends are 1 and 3, and
    // begin then becomes 4, which stops the loop.
    const size_t end = std::min(text.find('\n', begin), text.size());
    std::string line = text.substr(begin, end - begin);
    // trim() leaves '\r' in place, and it would hide a closing "]" or " ==".
    if (!line.empty() && line.back() == '\r') line.pop_back();
    parser.line(++number, line);
    begin = end + 1;
  }
  parser.finish();
  return dump;
}

}  // namespace tolphost
