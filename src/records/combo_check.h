#pragma once
// The check of a coded field's value against its list of allowed values, and the switch that decides
// whether the debug messages 90072 and 90073 are shown.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "environment/run_context.h"

namespace xfr {
class Environment;
}

namespace xfr::records {

class TableDefinitions;

// The capture settings file, in the folder where the system keeps such files.
inline constexpr const char* kCaptureSettingsFile = "C:\\WINDOWS\\fnvcapture.ini";

// True when the capture settings file has a value for [Ambiente] programma, else when the options file
// has [OPTIONS] AbilitaMessaggiDebug neither empty nor "0". The options file is DataDrive + "\" + RootFolder
// + "\Options.ini" when the program key of the user-management start is XFRCONT, else "\Options.ini" on
// the drive of the current directory.
bool DebugMessagesEnabled(Environment& env, const RunSettings& settings, const std::string& program_key);

class ComboCheck {
 public:
  // `debug_messages` is asked once, on the first check that could show a message.
  ComboCheck(Environment& env, const TableDefinitions& definitions, std::function<bool()> debug_messages);

  // The value to store for field p of table t, given the value in its stored form: unchanged unless the
  // field has a list with DisableCheck "0" that lacks the value, in which case it is the list's first
  // value (with message 90073 when debug messages are on). A field without a list shows 90072 when debug
  // messages are on and the table does not skip the message.
  std::string Apply(int16_t t, int16_t p, const std::string& stored) const;

 private:
  bool Debug() const;

  Environment& env_;
  const TableDefinitions& definitions_;
  std::function<bool()> debug_messages_;
  mutable std::optional<bool> debug_;
};

}  // namespace xfr::records
