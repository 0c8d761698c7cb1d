// SPDX-License-Identifier: Apache-2.0
// The vendor-tree build file lists the plug-in's sources one by one, while
// the host build globs the feature folder. These tests keep the two in step
// and pin the properties that make the module the vendor plug-in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kSourceDir = TOLP_SOURCE_DIR;
const std::string kFeatureDir = "tolpintf/platform/MTK/MTK6993/feature";

// A Blueprint value: string, bool/identifier, list or map.
struct Value {
  enum Kind { String, Word, List, Map } kind = Word;
  std::string text;
  std::vector<Value> items;
  std::map<std::string, Value> props;
};

struct Module {
  std::string type;
  std::map<std::string, Value> props;
};

// Enough of the Blueprint syntax for this file: modules `type { ... }`,
// `name: value` properties, strings, words, lists, maps, trailing commas,
// line and block comments, and `+` between lists or strings.
class BlueprintReader {
 public:
  explicit BlueprintReader(std::string text) : s(std::move(text)) {}

  std::vector<Module> modules() {
    std::vector<Module> out;
    skip();
    while (pos < s.size()) {
      Module m;
      m.type = word();
      skip();
      if (peek() == '=') {  // variable assignment: name = value
        ++pos;
        value();
      } else {
        m.props = map();
        out.push_back(std::move(m));
      }
      skip();
    }
    return out;
  }

  bool ok() const { return error.empty(); }
  const std::string& what() const { return error; }

 private:
  char peek() const { return pos < s.size() ? s[pos] : '\0'; }

  void fail(const std::string& why) {
    if (error.empty()) error = why + " at offset " + std::to_string(pos);
    pos = s.size();
  }

  void skip() {
    while (pos < s.size()) {
      if (std::isspace(static_cast<unsigned char>(s[pos]))) {
        ++pos;
      } else if (s.compare(pos, 2, "//") == 0) {
        pos = s.find('\n', pos);
        if (pos == std::string::npos) pos = s.size();
      } else if (s.compare(pos, 2, "/*") == 0) {
        const size_t end = s.find("*/", pos + 2);
        pos = end == std::string::npos ? s.size() : end + 2;
      } else {
        return;
      }
    }
  }

  std::string word() {
    const size_t start = pos;
    while (pos < s.size() && (std::isalnum(static_cast<unsigned char>(s[pos])) || s[pos] == '_')) ++pos;
    if (pos == start) fail("expected a name");
    return s.substr(start, pos - start);
  }

  void expect(char c) {
    skip();
    if (peek() != c) return fail(std::string("expected '") + c + "'");
    ++pos;
  }

  std::map<std::string, Value> map() {
    std::map<std::string, Value> props;
    expect('{');
    for (skip(); pos < s.size() && peek() != '}'; skip()) {
      const std::string key = word();
      expect(':');
      props[key] = value();
      skip();
      if (peek() == ',') ++pos;
    }
    expect('}');
    return props;
  }

  Value value() {
    Value v = single();
    for (skip(); peek() == '+'; skip()) {
      ++pos;
      const Value rhs = single();
      v.text += rhs.text;
      v.items.insert(v.items.end(), rhs.items.begin(), rhs.items.end());
    }
    return v;
  }

  Value single() {
    skip();
    Value v;
    if (peek() == '"') {
      v.kind = Value::String;
      for (++pos; pos < s.size() && s[pos] != '"'; ++pos) {
        if (s[pos] == '\\' && pos + 1 < s.size()) ++pos;
        v.text.push_back(s[pos]);
      }
      expect('"');
    } else if (peek() == '[') {
      v.kind = Value::List;
      ++pos;
      for (skip(); pos < s.size() && peek() != ']'; skip()) {
        v.items.push_back(value());
        skip();
        if (peek() == ',') ++pos;
      }
      expect(']');
    } else if (peek() == '{') {
      v.kind = Value::Map;
      v.props = map();
    } else {
      v.text = word();
    }
    return v;
  }

  std::string s;
  size_t pos = 0;
  std::string error;
};

std::vector<std::string> strings(const Value& list) {
  std::vector<std::string> out;
  for (const Value& v : list.items) out.push_back(v.text);
  return out;
}

class AndroidBpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ifstream in(kSourceDir / "Android.bp");
    ASSERT_TRUE(in) << "cannot read " << (kSourceDir / "Android.bp");
    std::stringstream text;
    text << in.rdbuf();
    BlueprintReader reader(text.str());
    const std::vector<Module> modules = reader.modules();
    ASSERT_TRUE(reader.ok()) << "Android.bp: " << reader.what();
    for (const Module& m : modules) {
      auto name = m.props.find("name");
      if (m.type == "cc_library_shared" && name != m.props.end() && name->second.text == "libtolp_platform")
        plugin = std::make_unique<Module>(m);
    }
    ASSERT_NE(plugin, nullptr) << "no cc_library_shared named libtolp_platform in Android.bp";
  }

  const Value& prop(const std::string& key) {
    static const Value none;
    auto it = plugin->props.find(key);
    return it == plugin->props.end() ? none : it->second;
  }

  // The plug-in's sources as the host build finds them, relative to the tree.
  static std::set<std::string> featureSources() {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(kSourceDir / kFeatureDir))
      if (e.is_regular_file() && e.path().extension() == ".cpp")
        out.insert(kFeatureDir + "/" + e.path().filename().string());
    return out;
  }

  std::unique_ptr<Module> plugin;
};

TEST_F(AndroidBpTest, ListsEveryFeatureSource) {
  const std::vector<std::string> srcs = strings(prop("srcs"));
  const std::set<std::string> sources = featureSources();
  ASSERT_FALSE(sources.empty());
  std::vector<std::string> missing;
  for (const std::string& f : sources)
    if (std::find(srcs.begin(), srcs.end(), f) == srcs.end()) missing.push_back(f);
  EXPECT_TRUE(missing.empty()) << "add to srcs of Android.bp: " << ::testing::PrintToString(missing);
}

TEST_F(AndroidBpTest, ListsNoSourceTwiceOrThatIsGone) {
  const std::vector<std::string> srcs = strings(prop("srcs"));
  const std::set<std::string> sources = featureSources();
  std::set<std::string> seen;
  for (const std::string& f : srcs) {
    EXPECT_TRUE(sources.count(f)) << f << " is in Android.bp but not a source of " << kFeatureDir;
    EXPECT_TRUE(seen.insert(f).second) << f << " is listed twice";
  }
}

TEST_F(AndroidBpTest, BuildsTheVendorPluginWithTheHostBuildsInterface) {
  EXPECT_EQ(prop("vendor").text, "true");
  const std::string script = prop("version_script").text;
  EXPECT_EQ(script, kFeatureDir + "/libtolp_platform.map");
  EXPECT_TRUE(fs::is_regular_file(kSourceDir / script)) << script;

  struct Required {
    const char* property;
    std::vector<std::string> values;
  };
  const Required required[] = {
      // The platform's camera libraries and the maker's components come from
      // the vendor tree's defaults; without them the module does not link there.
      {"defaults", {"tolp_platform_vendor_deps"}},
      {"cflags", {"-Wall", "-Werror"}},
      {"shared_libs", {"liblog", "libcutils", "libtinyxml2"}},
      {"static_libs", {"libcjson"}},
  };
  for (const Required& r : required) {
    const std::vector<std::string> have = strings(prop(r.property));
    for (const std::string& v : r.values)
      EXPECT_NE(std::find(have.begin(), have.end(), v), have.end()) << r.property << " lacks " << v;
  }
}

}  // namespace
