/*
 * Keeps registry-style values in one INI file, a section per key path. Nothing is cached: each
 * read parses the file again, and each write loads it, changes one value and writes the whole text
 * back. Numbers carry a "dword:" prefix so that a read can restore their type.
 */
#include "platform/registry.h"

#include <cstdlib>

#include "platform/ini_document.h"

namespace xfr::platform {
namespace {
constexpr std::string_view kDwordPrefix = "dword:";
// Root "R" and key "A\B" give the section "R\A\B".
std::string SectionName(const std::string& root, const std::string& key_path) { return root + "\\" + key_path; }
}  // namespace

RegistryValue RegistryStore::Read(const std::string& root, const std::string& key_path,
                                  const std::string& value_name) const {
  std::string text;
  if (file_.empty() || !ReadWholeFile(file_, &text).ok()) return std::monostate{};
  IniDocument doc = IniDocument::Parse(text);
  auto value = doc.Get(SectionName(root, key_path), value_name);
  if (!value) return std::monostate{};
  if (value->rfind(kDwordPrefix, 0) == 0) {
    // The digits are decimal, as Write stores them: "dword:16" is sixteen.
    return static_cast<uint32_t>(std::strtoul(value->c_str() + kDwordPrefix.size(), nullptr, 10));
  }
  return *value;
}

bool RegistryStore::Write(const std::string& root, const std::string& key_path, const std::string& value_name,
                          const RegistryValue& value) {
  if (file_.empty()) return false;
  std::string text;
  (void)ReadWholeFile(file_, &text);  // a missing store is created
  IniDocument doc = IniDocument::Parse(text);
  // Stays empty for a value that is neither number nor string.
  std::string stored;
  if (const auto* number = std::get_if<uint32_t>(&value)) {
    stored = std::string(kDwordPrefix) + std::to_string(*number);
  } else if (const auto* s = std::get_if<std::string>(&value)) {
    stored = *s;
  }
  doc.Set(SectionName(root, key_path), value_name, stored);
  return WriteWholeFile(file_, doc.Text()).ok();
}

}  // namespace xfr::platform
