// SPDX-License-Identifier: Apache-2.0
// The vendor-tree build file lists the plug-in's sources one by one, while
// the host build globs the feature folder. These tests keep the two in step
// and pin the properties that make the module the vendor plug-in, read by
// the same Blueprint reader the vendor leg builds from; the reader itself is
// tried on small texts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kSourceDir = TOLP_SOURCE_DIR;
// Kept relative and with forward slashes, because it is compared as text with the entries of srcs
// and with version_script.
const std::string kFeatureDir = "tolpintf/platform/MTK/MTK6993/feature";

// A module's property as the build's Blueprint reader gives it.
struct Property {
  std::string kind;  // string, bool, int or list
  std::string text;  // the value; a list's items joined by ';'
  std::vector<std::string> items;
};

struct Reading {
  bool ok = false;
  std::string error;  // the reader's message when it refused the file
  std::string type;
  std::map<std::string, Property> props;
};

// Runs cmake/AndroidBp.cmake, the reader through which the vendor leg takes
// the module's sources and flags, on `file`.
Reading readModule(const fs::path& file, const std::string& module) {
  Reading r;
  std::string dir = (fs::temp_directory_path() / "tolp-androidbp-XXXXXX").string();
  if (!mkdtemp(dir.data())) {
    r.error = "cannot create a temporary folder";
    return r;
  }
  const fs::path out = fs::path(dir) / "module.txt";
  const std::string cmd = std::string("'") + TOLP_CMAKE_COMMAND + "' '-DBP_FILE=" + file.string() +
                          "' '-DBP_MODULE=" + module + "' '-DBP_OUT=" + out.string() + "' -P '" +
                          (kSourceDir / "cmake/AndroidBp.cmake").string() + "' 2>&1";
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[512];
    while (fgets(buf, sizeof buf, p)) r.error += buf;
    r.ok = pclose(p) == 0;
  }
  std::ifstream in(out);
  std::string line;
  if (r.ok && std::getline(in, r.type)) {
    r.error.clear();
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string name;
      Property prop;
      fields >> name >> prop.kind;
      fields.get();
      std::getline(fields, prop.text);
      std::istringstream items(prop.text);
      for (std::string item; prop.kind == "list" && std::getline(items, item, ';');) prop.items.push_back(item);
      r.props[name] = prop;
    }
  } else {
    r.ok = false;
  }
  fs::remove_all(dir);
  return r;
}

Reading readText(const std::string& text) {
  const fs::path file = fs::temp_directory_path() / ("tolp-androidbp-" + std::to_string(::getpid()) + ".bp");
  std::ofstream(file) << text;
  Reading r = readModule(file, "m");
  fs::remove(file);
  return r;
}

// The reader on small Blueprint texts: what it must take (the syntax the
// file uses and what Blueprint allows around it) and what it must refuse
// with the line, rather than read wrong.
TEST(AndroidBpReaderTest, ReadsTheSyntaxTheModuleUses) {
  struct Case {
    const char* name;
    const char* text;
    std::map<std::string, std::string> expected;  // property -> "kind value"; "" for absent
  };
  const Case cases[] = {
      {"comments and trailing commas",
       "// a module\ncc_library_shared { /* name: \"x\", */ name: \"m\", // here\n"
       "  srcs: [\"a.cpp\", /* \"gone.cpp\", */ \"b.cpp\",], }\n",
       {{"srcs", "list a.cpp;b.cpp"}, {"name", "string m"}}},
      {"escapes and a comment marker inside strings",
       R"(cc { name: "m", cflags: ["-DURL=\"http://x/*y*/\"", "-DP=a\\b"], })",
       {{"cflags", R"(list -DURL="http://x/*y*/";-DP=a\b)"}}},
      {"bools, strings, integers, an empty list",
       "cc {\n name: \"m\",\n rtti: true,\n vendor: false,\n cpp_std: \"c++17\",\n n: -3,\n cppflags: [],\n}",
       {{"rtti", "bool true"},
        {"vendor", "bool false"},
        {"cpp_std", "string c++17"},
        {"n", "int -3"},
        {"cppflags", "list "}}},
      {"variables and +",
       "flags = [\"-Wall\"]\nflags += [\"-Wextra\"]\nstd = \"c++\"\n"
       "cc { name: \"m\", cflags: flags + [\"-Werror\"], cpp_std: std + \"17\" }",
       {{"cflags", "list -Wall;-Wextra;-Werror"}, {"cpp_std", "string c++17"}}},
      {"only the named module; nested maps flattened",
       "cc_defaults { name: \"d\", cflags: [\"-DD\"] }\n"
       "cc { name: \"m\", arch: { arm64: { cflags: [\"-DA\"], }, }, }\ncc { name: \"n\", rtti: true }",
       {{"cflags", ""}, {"rtti", ""}, {"arch.arm64.cflags", "list -DA"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Reading r = readText(c.text);
    ASSERT_TRUE(r.ok) << r.error;
    for (const auto& [name, want] : c.expected) {
      auto it = r.props.find(name);
      EXPECT_EQ(it == r.props.end() ? "" : it->second.kind + " " + it->second.text, want) << name;
    }
  }
}

TEST(AndroidBpReaderTest, RefusesWhatItCannotReadWithTheLine) {
  struct Case {
    const char* name;
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"list items without a comma", "cc {\n name: \"m\",\n srcs: [\"a.cpp\" \"b.cpp\"],\n}", ":3: expected ']'"},
      {"unterminated string", "cc {\n name: \"m\",\n cflags: [\"-Wall],\n}", ":3: unterminated string"},
      {"unterminated comment", "cc { name: \"m\" }\n/* open", ":2: unterminated block comment"},
      {"unknown variable", "cc {\n name: \"m\",\n cflags: common_flags,\n}", ":3: unknown variable"},
      {"a ';', which CMake would split", "cc { name: \"m\", cflags: [\"-DA=1;2\"] }", ":1: ';' in a string"},
      {"an escape it does not decode", R"(cc { name: "m", cflags: ["-DA=\n"] })", ":1: unsupported escape"},
      {"a property given twice", "cc {\n name: \"m\",\n rtti: true,\n rtti: false,\n}",
       ":4: property 'rtti' given twice"},
      {"two modules of the name", "cc { name: \"m\" }\ncc { name: \"m\" }", ":2: a second module named 'm'"},
      {"no such module", "cc { name: \"other\" }", "no module named 'm'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Reading r = readText(c.text);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find(c.message), std::string::npos) << r.error;
  }
}

class AndroidBpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::is_regular_file(kSourceDir / "Android.bp")) << "cannot read " << (kSourceDir / "Android.bp");
    plugin = readModule(kSourceDir / "Android.bp", "libtolp_platform");
    ASSERT_TRUE(plugin.ok) << "Android.bp: " << plugin.error;
    ASSERT_EQ(plugin.type, "cc_library_shared");
  }

  const Property& prop(const std::string& key) {
    static const Property none;
    auto it = plugin.props.find(key);
    return it == plugin.props.end() ? none : it->second;
  }

  // The plug-in's sources as the host build finds them, relative to the tree.
  static std::set<std::string> featureSources() {
    std::set<std::string> out;
    // The search does not descend into subfolders. The names get the feature folder in front so
    // that they have the same form as the entries of srcs.
    for (const auto& e : fs::directory_iterator(kSourceDir / kFeatureDir))
      if (e.is_regular_file() && e.path().extension() == ".cpp")
        out.insert(kFeatureDir + "/" + e.path().filename().string());
    return out;
  }

  Reading plugin;
};

TEST_F(AndroidBpTest, ListsEveryFeatureSource) {
  const std::vector<std::string> srcs = prop("srcs").items;
  const std::set<std::string> sources = featureSources();
  ASSERT_FALSE(sources.empty());
  std::vector<std::string> missing;
  for (const std::string& f : sources)
    if (std::find(srcs.begin(), srcs.end(), f) == srcs.end()) missing.push_back(f);
  EXPECT_TRUE(missing.empty()) << "add to srcs of Android.bp: " << ::testing::PrintToString(missing);
}

TEST_F(AndroidBpTest, ListsNoSourceTwiceOrThatIsGone) {
  const std::vector<std::string> srcs = prop("srcs").items;
  const std::set<std::string> sources = featureSources();
  std::set<std::string> seen;
  for (const std::string& f : srcs) {
    EXPECT_TRUE(sources.count(f)) << f << " is in Android.bp but not a source of " << kFeatureDir;
    EXPECT_TRUE(seen.insert(f).second) << f << " is listed twice";
  }
}

TEST_F(AndroidBpTest, BuildsTheVendorPluginWithTheHostBuildsInterface) {
  EXPECT_EQ(prop("vendor").text, "true");
  // What the module asks of the tree: exceptions back on for its firewall,
  // RTTI for the typeinfo its version script exports, no 32-bit copy.
  EXPECT_EQ(prop("compile_multilib").text, "64");
  EXPECT_EQ(prop("rtti").text, "true");
  EXPECT_EQ(prop("cppflags").items, std::vector<std::string>{"-fexceptions"});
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
    const std::vector<std::string> have = prop(r.property).items;
    for (const std::string& v : r.values)
      EXPECT_NE(std::find(have.begin(), have.end(), v), have.end()) << r.property << " lacks " << v;
  }
}

}  // namespace
