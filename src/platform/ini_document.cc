/*
 * Holds an INI text as a list of lines, each with its original text beside the kind, name and
 * value parsed from it. Lookups use the parsed parts and Text joins the originals, so an edit
 * leaves the text of other lines alone. The second half reads and writes whole files: content is
 * staged in a temporary file beside the target and then renamed over it. WriteWholeFile runs both
 * steps; a caller using them separately must end each successful stage with a commit or a discard.
 * RemoveStaleStagedFiles later finds what a killed writer left, by name and age.
 */
#include "platform/ini_document.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/files.h"

namespace xfr::platform {

// Folds only the letters a to z, whatever the locale; other bytes must be identical.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

std::string Trim(std::string_view text) {
  // The second loop stops at b, so a text of blanks alone gives an empty string.
  size_t b = 0, e = text.size();
  while (b < e && (text[b] == ' ' || text[b] == '\t' || text[b] == '\r' || text[b] == '\n')) ++b;
  while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t' || text[e - 1] == '\r' || text[e - 1] == '\n')) --e;
  return std::string(text.substr(b, e - b));
}

// Lines that fit no form keep kOther along with their text: blanks, comments, a header without ']'
// and a line without '='. Parse accepts them all; ParseStrict sorts out which are errors.
IniDocument::Line IniDocument::ParseLine(std::string_view raw) {
  Line line;
  line.text = std::string(raw);
  std::string t = Trim(raw);
  if (t.empty() || t[0] == ';' || t[0] == '#') return line;
  if (t[0] == '[') {
    // The first ']' ends the name and the rest is ignored: "[Drives] x" is the section "Drives".
    size_t close = t.find(']');
    if (close != std::string::npos) {
      line.kind = Line::kSection;
      line.name = Trim(std::string_view(t).substr(1, close - 1));
    }
    return line;
  }
  // Split at the first '=', so a value may contain more of them: "Cmd=a=b" has the value "a=b".
  size_t eq = t.find('=');
  if (eq == std::string::npos) return line;
  line.kind = Line::kKey;
  line.name = Trim(std::string_view(t).substr(0, eq));
  std::string value = Trim(std::string_view(t).substr(eq + 1));
  // Quotes go after the trimming, so blanks inside them survive. A lone quote is only one
  // character long and stays.
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
  line.value = value;
  return line;
}

IniDocument IniDocument::Parse(std::string_view text) {
  IniDocument doc;
  // One CRLF anywhere decides for the whole document, and Text then uses it for every line, so
  // mixed endings come out uniform.
  doc.newline_ = text.find("\r\n") != std::string_view::npos || text.empty() ? "\r\n" : "\n";
  doc.ends_with_newline_ = text.empty() || text.back() == '\n';
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // The last line may lack its newline: in "a\nb" the second round starts at 2, ends at 3, and
    // moving to 4 stops the loop. A final newline adds no empty line.
    if (end == std::string_view::npos) end = text.size();
    std::string_view raw = text.substr(start, end - start);
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    doc.lines_.push_back(ParseLine(raw));
    start = end + 1;
  }
  return doc;
}

Status IniDocument::ParseStrict(std::string_view text, const std::string& file_name, IniDocument* out) {
  *out = Parse(text);
  // The document is already filled at this point, so a caller sees the lenient result even when an
  // error is returned.
  for (size_t i = 0; i < out->lines_.size(); ++i) {
    const Line& line = out->lines_[i];
    std::string t = Trim(line.text);
    // Blank lines and comments are kOther too, so they are let through before the rest is refused.
    if (line.kind == Line::kOther && !t.empty() && t[0] != ';' && t[0] != '#') {
      return Status::Error(file_name + ", line " + std::to_string(i + 1) + ": not a [section] or key=value line: " + t);
    }
    if (line.kind == Line::kKey && line.name.empty()) {
      return Status::Error(file_name + ", line " + std::to_string(i + 1) + ": a key name is missing before '='");
    }
  }
  return Status::Ok();
}

// Stops at the first header of that name, so the keys of a repeated section are not seen by Get,
// Entries or Set.
long IniDocument::FindSection(std::string_view section) const {
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (lines_[i].kind == Line::kSection && EqualsNoCase(lines_[i].name, section)) return static_cast<long>(i);
  }
  return -1;
}

bool IniDocument::HasSection(std::string_view section) const {
  return FindSection(section) >= 0;
}

std::optional<std::string> IniDocument::Get(std::string_view section, std::string_view key) const {
  long s = FindSection(section);
  if (s < 0) return std::nullopt;
  for (size_t i = static_cast<size_t>(s) + 1; i < lines_.size() && lines_[i].kind != Line::kSection; ++i) {
    if (lines_[i].kind == Line::kKey && EqualsNoCase(lines_[i].name, key)) return lines_[i].value;
  }
  return std::nullopt;
}

std::vector<std::pair<std::string, std::string>> IniDocument::Entries(std::string_view section) const {
  std::vector<std::pair<std::string, std::string>> out;
  long s = FindSection(section);
  if (s < 0) return out;
  for (size_t i = static_cast<size_t>(s) + 1; i < lines_.size() && lines_[i].kind != Line::kSection; ++i) {
    // A repeated key appears each time here, while Get answers only with its first value.
    if (lines_[i].kind == Line::kKey) out.emplace_back(lines_[i].name, lines_[i].value);
  }
  return out;
}

void IniDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
  std::string text = std::string(key) + "=" + std::string(value);
  long s = FindSection(section);
  if (s < 0) {
    // Sets the new section off with a blank line, unless the text already ends in one or is empty.
    if (!lines_.empty() && !Trim(lines_.back().text).empty()) lines_.push_back(ParseLine(""));
    lines_.push_back(ParseLine("[" + std::string(section) + "]"));
    lines_.push_back(ParseLine(text));
    ends_with_newline_ = true;
    return;
  }
  // Tracks where the section's content ends, so a new key goes above the blank lines before the
  // next header. With "[A]", "x=1", "", "[B]" it ends at 1 and the key is inserted at index 2.
  // Comments count as content.
  size_t last_content = static_cast<size_t>(s);
  size_t i = static_cast<size_t>(s) + 1;
  for (; i < lines_.size() && lines_[i].kind != Line::kSection; ++i) {
    if (lines_[i].kind == Line::kKey && EqualsNoCase(lines_[i].name, key)) {
      // Parsed again rather than patched, so that text, name and value keep agreeing.
      lines_[i] = ParseLine(text);
      return;
    }
    if (!Trim(lines_[i].text).empty()) last_content = i;
  }
  lines_.insert(lines_.begin() + static_cast<long>(last_content) + 1, ParseLine(text));
  ends_with_newline_ = true;
}

std::string IniDocument::Text() const {
  std::string out;
  for (size_t i = 0; i < lines_.size(); ++i) {
    out += lines_[i].text;
    // Line breaks stand between lines in any case; the one after the last line depends on how the
    // text ended when read or on a line added since.
    if (i + 1 < lines_.size() || ends_with_newline_) out += newline_;
  }
  return out;
}

// Reads to the end of the file and hands the text over only then, so on failure the caller's
// string is unchanged.
Status ReadWholeFile(const std::string& host_path, std::string* out, uint64_t most_bytes) {
  int fd = ::open(host_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Status::Error(host_path + ": " + std::strerror(errno));
  const auto too_long = [&] {
    ::close(fd);
    return Status::Error(host_path + ": longer than " + std::to_string(most_bytes) + " bytes");
  };
  std::string text;
  struct stat st {};
  // The size is only a hint for reserving memory and for refusing early; some files, such as those
  // in /proc, report 0 and still have content. The loop below therefore checks the limit again.
  if (::fstat(fd, &st) == 0 && st.st_size > 0) {
    if (static_cast<uint64_t>(st.st_size) > most_bytes) return too_long();
    text.reserve(static_cast<size_t>(st.st_size));
  }
  char buffer[8192];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      std::string err = std::strerror(errno);
      ::close(fd);
      return Status::Error(host_path + ": " + err);
    }
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
    if (text.size() > most_bytes) return too_long();  // it grew while being read
  }
  ::close(fd);
  *out = std::move(text);
  return Status::Ok();
}

namespace {

// Writes `content` to the open `fd` (synced when asked) and closes it unless told not to; on failure the
// descriptor is closed, the file `temp` (if named) removed and the error names `shown`.
Status WriteStagedContent(int fd, std::string_view content, bool sync, const std::string& temp,
                          const std::string& shown, bool close_fd = true) {
  const auto fail = [&](const std::string& err) {
    ::close(fd);
    if (!temp.empty()) ::unlink(temp.c_str());
    return Status::Error(shown + ": " + err);
  };
  for (size_t done = 0; done < content.size();) {
    const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes is treated as an error, since repeating it might never end.
    if (n <= 0) return fail(n < 0 ? std::strerror(errno) : "nothing written");
    done += static_cast<size_t>(n);
  }
  // Must come before the rename; otherwise a crash could leave the final name on content that
  // never reached the disk.
  if (sync && ::fsync(fd) != 0) return fail(std::strerror(errno));
  // Not routed through fail, which would close again: Linux releases the descriptor even when
  // close reports an error, and the number may already belong to another file.
  if (close_fd && ::close(fd) != 0) {
    const std::string err = std::strerror(errno);
    if (!temp.empty()) ::unlink(temp.c_str());
    return Status::Error(shown + ": " + err);
  }
  return Status::Ok();
}

}  // namespace

Status StageFile(const std::string& host_path, std::string_view content, bool sync, std::string* staged) {
  // Cleared first, so that after a failure DiscardStagedFile finds an empty name and does nothing.
  staged->clear();
  // Sits beside the target because rename cannot cross file systems. The process id separates
  // writers on one machine, but a process staging the same path twice gets the same name.
  // RemoveStaleStagedFiles relies on the ".tmp" and digits.
  std::string temp = host_path + ".tmp" + std::to_string(getpid());
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return Status::Error(host_path + ": " + std::strerror(errno));
  Status written = WriteStagedContent(fd, content, sync, temp, host_path);
  if (written.ok()) *staged = std::move(temp);
  return written;
}

Status StageFileInFreshFile(int fresh_fd, const std::string& staged_path, std::string_view content) {
  // Written first, named after: whoever finds the name finds the whole content.
  Status written = WriteStagedContent(fresh_fd, content, false, std::string(), staged_path, /*close_fd=*/false);
  if (!written.ok()) return written;
  char proc_path[64];
  std::snprintf(proc_path, sizeof proc_path, "/proc/self/fd/%d", fresh_fd);
  // The file has no name yet, so it is linked through its entry in /proc. That entry is a symbolic
  // link, hence AT_SYMLINK_FOLLOW. linkat does not replace an existing file, so staged_path must
  // be free.
  const bool named = ::linkat(AT_FDCWD, proc_path, AT_FDCWD, staged_path.c_str(), AT_SYMLINK_FOLLOW) == 0;
  const std::string err = named ? std::string() : std::strerror(errno);
  // If close fails after the link was made, the name is taken away again. If the link failed,
  // closing lets the unnamed file vanish by itself.
  if (::close(fresh_fd) != 0 && named) {
    const std::string close_err = std::strerror(errno);
    ::unlink(staged_path.c_str());
    return Status::Error(staged_path + ": " + close_err);
  }
  if (!named) return Status::Error(staged_path + ": " + err);
  return Status::Ok();
}

Status CommitStagedFile(const std::string& staged, const std::string& host_path) {
  // The rename swaps the file in one step, so readers get either the old content or the new. On
  // failure the staged file is removed here and the caller has nothing to discard.
  if (::rename(staged.c_str(), host_path.c_str()) != 0) {
    std::string err = std::strerror(errno);
    ::unlink(staged.c_str());
    return Status::Error(host_path + ": " + err);
  }
  return Status::Ok();
}

void DiscardStagedFile(const std::string& staged) {
  if (!staged.empty()) ::unlink(staged.c_str());
}

namespace {

// Whether the name ends in `suffix` followed by one digit at least and nothing else.
bool EndsInNumberedSuffix(const std::string& name, std::string_view suffix) {
  // Looks at the last occurrence: "a.tmp1.tmp22" is judged by "22", while "a.tmp" has no digit and
  // "a.tmp12x" has a letter too many.
  const size_t at = name.rfind(suffix);
  return at != std::string::npos && at + suffix.size() < name.size() &&
         name.find_first_not_of("0123456789", at + suffix.size()) == std::string::npos;
}

}  // namespace

int RemoveStaleStagedFiles(const std::string& host_folder, std::string_view prefix, int64_t min_age) {
  const time_t now = ::time(nullptr);
  int removed = 0;
  for (const std::string& name : ListFolder(host_folder)) {
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    const bool staged = EndsInNumberedSuffix(name, ".tmp");
    // A replaced file kept for a removal that a killed run never made: nobody reads it, whatever its age.
    const bool replaced = EndsInNumberedSuffix(name, ".old");
    if (!staged && !replaced) continue;
    const std::string path = host_folder + "/" + name;
    struct stat st {};
    // lstat keeps symbolic links out of it. With min_age 60, a staged file written 59 seconds ago
    // stays, as does one dated in the future, whose age is negative.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (staged && now - st.st_mtime < min_age)) continue;
    // Counts only what this call removed; a file that another process took first is not included.
    if (::unlink(path.c_str()) == 0) ++removed;
  }
  return removed;
}

Status WriteWholeFile(const std::string& host_path, std::string_view content) {
  std::string staged;
  Status status = StageFile(host_path, content, true, &staged);
  // A failed stage has already removed its temporary file, so nothing is left to discard.
  if (!status.ok()) return status;
  return CommitStagedFile(staged, host_path);
}

}  // namespace xfr::platform
