#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "main/command_dispatcher.h"
#include "main/event_sink.h"

namespace zarel::testing {

// A fresh folder under the system temp dir, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

void writeFile(const std::filesystem::path& path, const std::string& bytes);
std::string readFile(const std::filesystem::path& path);

// The permission bits of a file or folder (links followed).
unsigned permissionsOf(const std::filesystem::path& path);

// Every file and folder under `root` with the files' bytes; equal snapshots
// mean nothing on disk changed.
std::map<std::string, std::string> snapshotTree(const std::filesystem::path& root);

// The text of the command error `action` throws, or "<no error>".
std::string errorOf(const std::function<void()>& action);

// A command's reply as text: the result's JSON (keys in the order written)
// when it succeeded, the error text when it failed.
struct ReplyText {
  bool ok = false;
  std::string payload;
};
ReplyText asText(const CommandReply& reply);

class RecordingEvents : public EventSink {
 public:
  void send(const std::string& name, const nlohmann::json& payload) override {
    sent.emplace_back(name, payload);
  }
  std::vector<std::pair<std::string, nlohmann::json>> sent;
};

}  // namespace zarel::testing
