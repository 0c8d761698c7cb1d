// SPDX-License-Identifier: Apache-2.0
#include "HALConfigParser.h"

#include <cutils/properties.h>
#include <tinyxml2.h>
#include <unistd.h>
#include "TolpDevicePath.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <optional>
#include <stdexcept>

#include "TolpLog.h"

namespace tolp {
namespace halconfig {
namespace {

// Every message of these files is logged on behalf of the member loader that
// the platform engineers know from the log.
constexpr const char* kHalFn = "loadHALCameraConfig";
constexpr const char* kSfrFn = "loadSFRdataConfig";
constexpr const char* kZoomCopyFn = "loadUiZoomRatioMap";
constexpr const char* kSfrCopyFn = "loadSFRDataConfigMap";

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

// Calls f on every child element of parent named name, in document order.
template <class F>
void forEachChild(const XMLElement* parent, const char* name, F&& f) {
  // Only direct children are visited. A nested element of the same name is not found, which keeps
  // an action's own ranges apart from those inside its AIGC elements.
  for (const XMLElement* child = parent->FirstChildElement(name); child != nullptr;
       child = child->NextSiblingElement(name)) {
    f(*child);
  }
}

// The attribute converted to T, or nothing when absent or not convertible.
template <class T>
std::optional<T> queryAttribute(const XMLElement& element, const char* name) {
  T value{};
  // An absent attribute and one whose text does not convert both end here, so callers cannot tell
  // a typing error from an omission.
  if (element.QueryAttribute(name, &value) != tinyxml2::XML_SUCCESS) return std::nullopt;
  return value;
}

// The value attribute of the first child named name, if both exist.
const char* childValue(const XMLElement& parent, const char* name) {
  // The returned text belongs to the XMLDocument and must not outlive it. Null means that the
  // child or its attribute is missing; a second child of the same name is not tried.
  const XMLElement* child = parent.FirstChildElement(name);
  return child != nullptr ? child->Attribute("value") : nullptr;
}

// Reads the file itself (tinyxml2's LoadFile would block on a FIFO and read a
// link to /dev/zero without end) and parses it from memory.
bool loadDocument(XMLDocument& doc, const std::string& filePath, const std::string& shownPath, const char* fn) {
  // The name is used for messages only; the file that gets opened is always filePath.
  const std::string& name = shownPath.empty() ? filePath : shownPath;
  std::string text, reason;
  if (!readDeviceFile(filePath, kDeviceFileCap, text, reason)) {
    TOLP_LOGE_FN(fn, "failed to load %s: %s", name.c_str(), reason.c_str());
    return false;
  }
  // tinyxml2 copies the buffer while parsing, so doc stays usable after text is destroyed on
  // return.
  if (doc.Parse(text.data(), text.size()) == tinyxml2::XML_SUCCESS) return true;
  TOLP_LOGE_FN(fn, "failed to load %s: %s", name.c_str(), doc.ErrorStr());
  return false;
}

// Runs body; an exception (in practice only bad_alloc) is logged and turned
// into the failure value, so none leaves the loaders.
template <class Body>
bool guarded(const char* fn, Body&& body) {
  // Nothing is rolled back here: whatever body changed before it threw stays changed. The caller
  // sees the same false for an exception as for an ordinary failure.
  try {
    return body();
  } catch (const std::exception& e) {
    TOLP_LOGE_FN(fn, "unexpected error: %s", e.what());
  } catch (...) {
    TOLP_LOGE_FN(fn, "unexpected error");
  }
  return false;
}

// The limits stay empty when their attribute is missing or unreadable, so a reader can tell "no
// limit given" from a limit of 0. Only slider falls back to the default that Rule itself sets.
Rule parseRule(const XMLElement& element) {
  Rule rule;
  rule.pSFRlimit_max = queryAttribute<int32_t>(element, "pSFRlimit_max");
  rule.pSFRlimit_min = queryAttribute<int32_t>(element, "pSFRlimit_min");
  rule.pblur_VH_min = queryAttribute<int32_t>(element, "pblur_VH_min");
  rule.pblur_VH_max = queryAttribute<int32_t>(element, "pblur_VH_max");
  rule.pWholeSFRlimit_max = queryAttribute<float>(element, "pWholeSFRlimit_max");
  rule.pWholeSFRlimit_min = queryAttribute<float>(element, "pWholeSFRlimit_min");
  rule.slider = queryAttribute<float>(element, "slider").value_or(rule.slider);
  return rule;
}

// A missing or unreadable bound keeps the default of ZoomRules instead of dropping the range. The
// rules keep their document order.
ZoomRules parseZoomRange(const XMLElement& element) {
  ZoomRules zoom;
  zoom.min = queryAttribute<float>(element, "min").value_or(zoom.min);
  zoom.max = queryAttribute<float>(element, "max").value_or(zoom.max);
  forEachChild(&element, "Rule", [&](const XMLElement& e) { zoom.rules.push_back(parseRule(e)); });
  return zoom;
}

// Appends without clearing, so the caller must pass a list that is still empty if it wants this
// parent's ranges alone.
void parseZoomRanges(const XMLElement& parent, std::vector<ZoomRules>& out) {
  forEachChild(&parent, "ZoomRange", [&](const XMLElement& e) { out.push_back(parseZoomRange(e)); });
}

// The three flags are read independently. Each stays empty when its attribute is absent, and
// nothing here requires exactly one of them to be true.
SeamlessRules parseSensorScenario(const XMLElement& element) {
  SeamlessRules scenario;
  scenario.isHexSensorScenario = queryAttribute<bool>(element, "isHexSensorScenario");
  scenario.isQuadSensorScenario = queryAttribute<bool>(element, "isQuadSensorScenario");
  scenario.isBayerSensorScenario = queryAttribute<bool>(element, "isBayerSensorScenario");
  parseZoomRanges(element, scenario.zoomRanges);
  return scenario;
}

// An absent enabled attribute is kept as empty, distinct from false, and the scenarios are parsed
// whatever its value.
AigcRules parseAigc(const XMLElement& element) {
  AigcRules aigc;
  aigc.enabled = queryAttribute<bool>(element, "enabled");
  forEachChild(&element, "SensorScenario",
               [&](const XMLElement& e) { aigc.sensorScenarios.push_back(parseSensorScenario(e)); });
  return aigc;
}

// The caller must have checked type for null. It points into the document, and the key under which
// the result is stored is the same text.
ActionRules parseAction(const XMLElement& element, const char* type) {
  ActionRules action;
  action.type = type;
  // The mere presence of an AIGC element decides. An action with one childless AIGC and two
  // ZoomRange elements gets one entry in aigcRules and none in zoomRanges.
  if (element.FirstChildElement("AIGC") != nullptr) {
    // AIGC rules carry their own zoom ranges; the action's own are ignored.
    forEachChild(&element, "AIGC", [&](const XMLElement& e) { action.aigcRules.push_back(parseAigc(e)); });
  } else {
    parseZoomRanges(element, action.zoomRanges);
  }
  return action;
}

// Comma-separated integers, each converted as std::stoi does; stops at the
// first piece that fails (an empty piece fails too).
bool parseWholeSFRCalculation(const std::string& text, std::vector<int32_t>& out) {
  // For "10,-2,5" begin moves 0, 3, 6 and the pieces are "10", "-2" and "5"; the last finds no
  // comma and ends the loop. For "4,,6" the 4 is stored, then the empty piece fails, so out is
  // left holding 4.
  size_t begin = 0;
  while (true) {
    const size_t comma = text.find(',', begin);
    const std::string piece = text.substr(begin, comma == std::string::npos ? std::string::npos : comma - begin);
    try {
      // std::stoi skips leading blanks and stops at the first character that is no digit, so " 7"
      // gives 7 and "3x" gives 3 without an error.
      out.push_back(std::stoi(piece));
    } catch (const std::invalid_argument& e) {
      TOLP_LOGE_FN(kSfrFn, "Invalid argument when converting substring to integer: %s", e.what());
      return false;
    } catch (const std::out_of_range& e) {
      // Reached by a number that does not fit an int, such as 3000000000.
      TOLP_LOGE_FN(kSfrFn, "out of range when converting substring to integer: %s", e.what());
      return false;
    }
    if (comma == std::string::npos) return true;
    begin = comma + 1;
  }
}

bool parseHALCameraConfigImpl(const std::string& filePath, UiZoomRatioMap& out, const std::string& shownPath) {
  XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
  if (!loadDocument(doc, filePath, shownPath, kHalFn)) return false;

  // This skips a declaration or comments before the root. The root's own name is not checked.
  const XMLElement* root = doc.FirstChildElement();
  if (root == nullptr) {
    TOLP_LOGW_FN(kHalFn, "Cannot found root");
    return true;
  }
  const XMLElement* pairs = root->FirstChildElement("UI_ZOOMRATIO_PAIRS");
  if (pairs == nullptr) {
    TOLP_LOGW_FN(kHalFn, "Cannot found UI_ZOOMRATIO_PAIRS");
    // The result reports loading, not content: like the return above, this one gives true and
    // leaves the previous entries in out.
    return true;
  }
  // From here on the old entries are gone, so a document without defaultConfig yields an empty map
  // and still returns true.
  out.clear();
  out.max_load_factor(1.0f);
  const XMLElement* defaults = pairs->FirstChildElement("defaultConfig");
  if (defaults == nullptr) return true;

  forEachChild(defaults, "ITEM", [&](const XMLElement& item) {
    const char* ratio = childValue(item, "UI_ZOOMRATIO");
    if (ratio == nullptr) {
      TOLP_LOGE_FN(kHalFn, "failed");
      // The item is kept despite the error. The null has to be replaced because neither
      // std::string nor strtod accepts one.
      ratio = "";
    }
    const char* type = childValue(item, "SENSOR_WORK_TYPE");
    if (type == nullptr) {
      TOLP_LOGE_FN(kHalFn, "failed");
      type = "";
    }
    // The first ITEM of a work type wins.
    out.emplace(type, std::vector<std::string>{ratio});
    // strtod never throws; a ratio that is no number shows as 0.000000.
    TOLP_LOGI_FN(kHalFn, "UI_ZOOMRATIO_PAIRS: %s -> %f", type, std::strtod(ratio, nullptr));
  });
  return true;
}

bool parseSFRDataConfigImpl(const std::string& filePath, ActionRulesMap& actions, std::vector<int32_t>& whole,
                            const std::string& shownPath) {
  XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
  if (!loadDocument(doc, filePath, shownPath, kSfrFn)) return false;

  const XMLElement* root = doc.FirstChildElement();
  actions.clear();
  actions.max_load_factor(1.0f);
  if (root == nullptr) {
    TOLP_LOGD_FN(kSfrFn, "rootnode is nullptr!!");
    return true;
  }

  const char* wholeText = childValue(*root, "WholeSFRCalculation");
  whole.clear();
  // The list is converted before any Action is read, so a failure here leaves actions empty and
  // whole with the pieces converted so far.
  if (!parseWholeSFRCalculation(wholeText != nullptr ? wholeText : "", whole)) return false;

  forEachChild(root, "Action", [&](const XMLElement& element) {
    const char* type = element.Attribute("type");
    // Without a type there is no key to store the action under, so it is skipped silently and the
    // remaining actions are still read.
    if (type == nullptr) return;
    // A later action of the same type replaces the earlier one.
    actions[type] = parseAction(element, type);
  });
  return true;
}

}  // namespace

bool isSafeBoardName(const std::string& board) {
  // The dot is an allowed character, so a double dot has to be refused separately: "v1.2" passes,
  // "v1..2" does not.
  if (board.empty() || board.find("..") != std::string::npos) return false;
  for (const char c : board) {
    // Plain ranges keep the test independent of the locale and of the sign of char. A '/' fails
    // it, so the name cannot add a path component.
    const bool letterOrDigit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!letterOrDigit && c != '_' && c != '-' && c != '.') return false;
  }
  return true;
}

// Without a generic file, board "x1" gives "x1_SFRDataConfig.xml" in the folder. Board "unknown"
// gives the generic path even though that file was not found, so the load that follows logs its
// name.
std::string chooseSFRDataConfigPath(bool genericExists, const std::string& board) {
  const std::string dir = kSFRConfigDir;
  // An existing generic file always wins; the board file is only a fallback.
  if (genericExists || board == kUnknownBoard) return dir + kSFRConfigName;
  if (!isSafeBoardName(board)) {
    // The value becomes part of a path: never let it leave the folder.
    TOLP_LOGW_FN(kSfrFn, "ignoring unsafe board name %s", board.c_str());
    return dir + kSFRConfigName;
  }
  return dir + board + kBoardSFRConfigSuffix;
}

// filePath is used as given; mapping a device path through devicePath is done only by the loaders
// below.
bool parseHALCameraConfig(const std::string& filePath, UiZoomRatioMap& out, const std::string& shownPath) {
  return guarded(kHalFn, [&] { return parseHALCameraConfigImpl(filePath, out, shownPath); });
}

bool parseSFRDataConfig(const std::string& filePath, ActionRulesMap& actions, std::vector<int32_t>& whole,
                        const std::string& shownPath) {
  return guarded(kSfrFn, [&] { return parseSFRDataConfigImpl(filePath, actions, whole, shownPath); });
}

bool loadHALCameraConfigInto(UiZoomRatioMap& out) {
  TOLP_LOGI_FN(kHalFn, "loadHALCameraConfig");
  return guarded(kHalFn,
                 [&] { return parseHALCameraConfigImpl(devicePath(kHALCameraConfigPath), out, kHALCameraConfigPath); });
}

bool loadSFRDataConfigInto(ActionRulesMap& actions, std::vector<int32_t>& whole) {
  return guarded(kSfrFn, [&] {
    const std::string generic = std::string(kSFRConfigDir) + kSFRConfigName;
    // property_get may write up to PROPERTY_VALUE_MAX bytes including the terminator, so the
    // buffer must not be smaller. An unset property yields kUnknownBoard.
    char board[PROPERTY_VALUE_MAX] = {};
    property_get(kBoardProperty, board, kUnknownBoard);
    // F_OK tests existence, not readability. A generic file that exists but cannot be read is
    // still chosen, and loading then fails without trying the board's file.
    const bool genericExists = ::access(devicePath(generic).c_str(), F_OK) == 0;
    const std::string path = chooseSFRDataConfigPath(genericExists, board);
    // The file is opened under the device root, while messages show the plain path. The Impl
    // function is called directly because this body already runs under a guard.
    return parseSFRDataConfigImpl(devicePath(path), actions, whole, path);
  });
}

void copyUiZoomRatioMap(const UiZoomRatioMap& src, UiZoomRatioMap& dst) {
  guarded(kZoomCopyFn, [&] {
    // The copy is completed before dst is touched, so running out of memory here leaves dst as it
    // was. The swap also carries the load factor over to dst.
    UiZoomRatioMap copy(src);
    copy.max_load_factor(1.0f);
    dst.swap(copy);
    // Logged by name: the table's own order differs between standard
    // libraries, and the device's log should read as the host's.
    std::vector<const UiZoomRatioMap::value_type*> entries;
    // The pointers refer to entries inside dst, which must not change until the logging is done.
    for (const auto& entry : dst) entries.push_back(&entry);
    std::sort(entries.begin(), entries.end(), [](auto* a, auto* b) { return a->first < b->first; });
    for (const auto* entry : entries) {
      const std::vector<std::string>& ratios = entry->second;
      TOLP_LOGD_FN(kZoomCopyFn, "uiZoomRatioMap sensorWorkType: %s, uiZoomRatio: %s", entry->first.c_str(),
                   ratios.empty() ? "" : ratios.front().c_str());
    }
    return true;
  });
}

void copySFRDataConfig(const ActionRulesMap& actions, const std::vector<int32_t>& whole, SFRData& dst) {
  guarded(kSfrCopyFn, [&] {
    // Both copies are made before either swap, so a failed allocation cannot leave dst with new
    // rules beside an old whole-SFR list.
    ActionRulesMap actionsCopy(actions);
    actionsCopy.max_load_factor(1.0f);
    std::vector<int32_t> wholeCopy(whole);
    dst.actionRules.swap(actionsCopy);
    dst.wholeSFRCalculation.swap(wholeCopy);
    return true;
  });
}

}  // namespace halconfig

HALConfigParser::HALConfigParser() {
  // The loaders set the load factor only after a document has loaded; setting it here covers files
  // that do not load.
  mUiZoomRatioMap.max_load_factor(1.0f);
  mActionRulesMap.max_load_factor(1.0f);
  // Both results are dropped on purpose of construction: a file that does not load leaves its
  // members empty, and the object is still built.
  loadHALCameraConfig();
  loadSFRdataConfig();
}

HALConfigParser::~HALConfigParser() {}

// A later call refills the public map in place and takes no lock, so no other thread may be
// reading or copying it meanwhile.
bool HALConfigParser::loadHALCameraConfig() { return halconfig::loadHALCameraConfigInto(mUiZoomRatioMap); }

bool HALConfigParser::loadSFRdataConfig() {
  return halconfig::loadSFRDataConfigInto(mActionRulesMap, mWholeSFRCalculation);
}

void copyUiZoomRatioMap(UiZoomRatioMap& dst) {
  // When the configuration did not load, the singleton's map is empty, and dst is then emptied too
  // rather than left alone.
  halconfig::copyUiZoomRatioMap(HALConfigParser::getInstance().mUiZoomRatioMap, dst);
}

void copySFRDataConfig(SFRData& dst) {
  const HALConfigParser& parser = HALConfigParser::getInstance();
  halconfig::copySFRDataConfig(parser.mActionRulesMap, parser.mWholeSFRCalculation, dst);
}

}  // namespace tolp
