// SPDX-License-Identifier: Apache-2.0
// Helpers shared by the configuration-file tests: a scratch folder for XML
// fixtures and a capture of the plug-in's log lines.
#pragma once

#include <hostplatform/LogControl.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace configtest {

namespace fs = std::filesystem;

// A fresh folder below the system's temp dir, removed with the object.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "tolp-config-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) root_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    if (!root_.empty()) fs::remove_all(root_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& root() const { return root_; }

  // Writes content to root/relPath (folders created) and returns the full path.
  std::string write(const std::string& relPath, const std::string& content) const {
    const fs::path full = fs::path(root_) / relPath;
    fs::create_directories(full.parent_path());
    std::ofstream(full, std::ios::binary) << content;
    return full.string();
  }

  // Things that are not what their name says, at root/relPath: a FIFO (that
  // nobody writes), a symbolic link, a folder. Each returns the full path.
  std::string fifo(const std::string& relPath) const {
    const fs::path full = prepare(relPath);
    ::mkfifo(full.c_str(), 0600);
    return full.string();
  }
  std::string link(const std::string& relPath, const std::string& target) const {
    const fs::path full = prepare(relPath);
    std::error_code ec;
    fs::create_symlink(target, full, ec);
    return full.string();
  }
  std::string folder(const std::string& relPath) const {
    const fs::path full = prepare(relPath);
    fs::create_directories(full);
    return full.string();
  }

 private:
  fs::path prepare(const std::string& relPath) const {
    const fs::path full = fs::path(root_) / relPath;
    fs::create_directories(full.parent_path());
    std::error_code ec;
    fs::remove_all(full, ec);
    return full;
  }
  std::string root_;
};

struct Message {
  int priority;  // Android priority: 3 debug, 4 info, 5 warning, 6 error
  std::string text;
  bool operator==(const Message& o) const { return priority == o.priority && text == o.text; }
};

inline std::ostream& operator<<(std::ostream& os, const Message& m) {
  return os << "{" << m.priority << ", \"" << m.text << "\"}";
}

constexpr int kDebug = 3;
constexpr int kInfo = 4;
constexpr int kWarning = 5;
constexpr int kError = 6;

// Captures every Android log line (debug included) while alive.
class LogCapture {
 public:
  LogCapture() : saved_(hostplatform::ulogSettings()) {
    hostplatform::setULogSettings({6, 0x101000, 1});
    hostplatform::setLogCapture(true);
    hostplatform::takeAndroidLogLines();
  }
  ~LogCapture() {
    hostplatform::takeAndroidLogLines();
    hostplatform::setLogCapture(false);
    hostplatform::setULogSettings(saved_);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // The messages logged on behalf of fn since the last take, without the
  // "[fn] [fn] " prefix and the error-level location suffix.
  std::vector<Message> take(const std::string& fn) {
    const std::string prefix = "[" + fn + "] [" + fn + "] ";
    const std::string suffix = " (" + fn + "){#";
    std::vector<Message> out;
    for (const auto& line : hostplatform::takeAndroidLogLines()) {
      if (line.text.compare(0, prefix.size(), prefix) != 0) continue;
      std::string text = line.text.substr(prefix.size());
      if (line.priority == kError) {
        const size_t at = text.rfind(suffix);
        if (at != std::string::npos) text.erase(at);
      }
      out.push_back({line.priority, text});
    }
    return out;
  }

 private:
  hostplatform::ULogSettings saved_;
};

}  // namespace configtest
