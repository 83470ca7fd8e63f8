#pragma once
// The services of the host that every layer reaches: path translation, registry, message catalogue and
// box, the fatal shutdown. One Environment per program run; tests make as many as they like.

#include <functional>
#include <string>
#include <string_view>

#include "environment/message_box.h"
#include "environment/messages.h"
#include "environment/steps.h"
#include "platform/host_settings.h"
#include "platform/registry.h"
#include "platform/status.h"

namespace xfr {

// Ranks of the fatal-shutdown steps, in the order they run.
enum ShutdownRank {
  kShutdownStopRecordWorkers = 5,
  kShutdownEndUserProgram = 10,
  kShutdownReleaseAreas = 20,
  kShutdownCloseArchiveFiles = 30,
  kShutdownDisposeArchive = 40,
  kShutdownUnloadForms = 50,
};

// Exit status of a run ended by a fatal message.
constexpr int kExitFatal = 2;

class Environment {
 public:
  explicit Environment(platform::HostSettings host);

  const platform::HostSettings& host() const { return host_; }
  // Windows-form path to host path; the error names the path when its drive is not mapped.
  Status ToHost(std::string_view windows_path, std::string* host_path) const;
  // The host path, or empty when the drive is not mapped (for callers that treat that as "missing").
  std::string HostPathOrEmpty(std::string_view windows_path) const;

  platform::RegistryStore& registry() { return registry_; }
  MessageCatalogue& catalogue() { return catalogue_; }
  MessageBox& box() { return box_; }

  // Steps of the fatal shutdown; subsystems add theirs when they come into being.
  StepList& shutdown_steps() { return shutdown_steps_; }
  // What ends the process after the shutdown steps: std::exit(kExitFatal) unless a test replaces it.
  void SetTerminate(std::function<void(int)> terminate) { terminate_ = std::move(terminate); }
  // Runs once; a second call returns at once.
  void FatalShutdown();
  bool shut_down() const { return shutdown_steps_.ran(); }

  // Remembered by CopyFile.
  int last_copy_error = 0;

 private:
  platform::HostSettings host_;
  platform::RegistryStore registry_;
  MessageCatalogue catalogue_;
  MessageBox box_;
  StepList shutdown_steps_;
  std::function<void(int)> terminate_;
};

}  // namespace xfr
