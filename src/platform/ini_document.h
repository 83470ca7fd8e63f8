#pragma once
// The text of an INI file, kept line by line so that a write changes only its own line.
// Section and key names compare without regard to case; the first match wins.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/status.h"

namespace xfr::platform {

class IniDocument {
 public:
  // Lenient parse, as private-profile readers do: lines that are neither a section, a key nor a comment
  // are kept but ignored.
  static IniDocument Parse(std::string_view text);
  // Strict parse for the host's own settings: such a line is an error naming the file and the line number.
  static Status ParseStrict(std::string_view text, const std::string& file_name, IniDocument* out);

  // The value of the first key of that name in the first section of that name: blanks around it removed,
  // one pair of enclosing double quotes removed.
  std::optional<std::string> Get(std::string_view section, std::string_view key) const;
  // Every key of the first section of that name, in file order.
  std::vector<std::pair<std::string, std::string>> Entries(std::string_view section) const;
  bool HasSection(std::string_view section) const;

  // Replaces the key's line, or adds the key at the end of its section, or adds the section at the end.
  void Set(std::string_view section, std::string_view key, std::string_view value);

  std::string Text() const;

 private:
  struct Line {
    std::string text;
    enum Kind { kOther, kSection, kKey } kind = kOther;
    std::string name;   // section name or key name, trimmed
    std::string value;  // for keys
  };
  static Line ParseLine(std::string_view raw);
  // Index of the section header line, or -1; lines before the first header belong to no section.
  long FindSection(std::string_view section) const;

  std::vector<Line> lines_;
  std::string newline_ = "\r\n";
  bool ends_with_newline_ = true;
};

// Case-insensitive comparison of ASCII names (section and key names).
bool EqualsNoCase(std::string_view a, std::string_view b);
std::string Trim(std::string_view text);

// Reads a whole file; a missing file is an error whose message names it, and so is a file longer than
// `most_bytes`.
Status ReadWholeFile(const std::string& host_path, std::string* out, uint64_t most_bytes = UINT64_MAX);
// Writes a whole file through a temporary name and a rename, so a reader never sees half of it.
Status WriteWholeFile(const std::string& host_path, std::string_view content);

// The two halves of such a write, for a caller that must finish other work between them. StageFile writes
// the content to a temporary file beside the path (flushed to the disk first when `sync`) and gives its host
// path; CommitStagedFile renames it over the path; DiscardStagedFile removes it. A failed stage or commit
// leaves the path as it was and no temporary file behind.
Status StageFile(const std::string& host_path, std::string_view content, bool sync, std::string* staged);
// The same into `fresh_fd`, an unnamed empty file made ahead for it (see FileHousekeeper::TakeFreshFile),
// which then takes the name `staged_path` (the descriptor is closed in any case); on failure nothing is
// left behind.
Status StageFileInFreshFile(int fresh_fd, const std::string& staged_path, std::string_view content);
Status CommitStagedFile(const std::string& staged, const std::string& host_path);
void DiscardStagedFile(const std::string& staged);
// Removes what a writer killed between stage and commit left in the folder: staged files of paths whose
// name starts with `prefix`, last written at least `min_age` seconds ago (a live writer's staged file
// lasts for moments, whichever workstation it runs on), and replaced files kept for a deferred removal
// (".old" + digits, see CommitStagedFileDeferringOld) of any age. Answers how many went.
int RemoveStaleStagedFiles(const std::string& host_folder, std::string_view prefix, int64_t min_age);

}  // namespace xfr::platform
