#pragma once
// The registry of this host: an INI file whose sections are full key paths
// ("HKEY_LOCAL_MACHINE\SOFTWARE\...") and whose keys are value names. A 32-bit value is stored as
// "dword:<decimal>", a text as it is.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "platform/status.h"

namespace xfr::platform {

using RegistryValue = std::variant<std::monostate, std::string, uint32_t>;

class RegistryStore {
 public:
  explicit RegistryStore(std::string host_file) : file_(std::move(host_file)) {}

  // Missing file, key or value: std::monostate.
  RegistryValue Read(const std::string& root, const std::string& key_path, const std::string& value_name) const;
  // Creates the file and key when needed; false when the store cannot be written.
  bool Write(const std::string& root, const std::string& key_path, const std::string& value_name,
             const RegistryValue& value);

  const std::string& file() const { return file_; }

 private:
  std::string file_;
};

}  // namespace xfr::platform
