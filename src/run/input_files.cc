/*
 * Checks the length of an input file before the walk, and reads such a file as fixed-length
 * records. The check writes its state only when it finds something wrong, so the caller sets the
 * starting value, and a good or absent file leaves an earlier state standing. The reader holds one
 * open file at a time, from Open through repeated calls of Next.
 */
#include "run/input_files.h"

#include <cerrno>
#include <cstring>

#include "environment/environment.h"
#include "environment/messages.h"
#include "platform/files.h"
#include "run/export_folder.h"

namespace xfr {

void CheckInputFile(Environment& env, const std::string& drive_letter, const std::string& folder,
                    const std::string& name, int32_t record_length, int* check_state) {
  std::string host_folder;
  // The folder must begin with its backslash, because the path walk skips the character after the
  // colon.
  if (!FindExportFolder(env, drive_letter + ":" + folder, &host_folder).ok()) return;
  std::string found;
  for (const std::string& entry : platform::ListFolder(host_folder)) {
    if (platform::WildcardMatch(name + ".*", entry)) {
      found = entry;
      break;
    }
  }
  if (found.empty()) return;
  if (found.find('.') != std::string::npos) {
    *check_state = kInputHasExtension;
    return;
  }
  std::string path = host_folder + (host_folder.empty() || host_folder.back() == '/' ? "" : "/") + found;
  int64_t length = platform::FileSize(path);
  bool good = false;
  // With records of 100 bytes, 500 passes, 501 passes only if the last byte is 26, and 502 fails.
  // An empty file passes.
  if (length >= 0 && record_length > 0) {
    int64_t rest = length % record_length;
    if (rest == 0) {
      good = true;
    } else if (rest == 1) {
      if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        good = std::fseek(f, -1, SEEK_END) == 0 && std::fgetc(f) == 26;
        std::fclose(f);
      }
    }
  }
  if (!good) {
    *check_state = kInputBadLength;
    ShowMessage(env, 95147, found);
  }
}

InputRecordReader::~InputRecordReader() { Close(); }

bool InputRecordReader::Open(const std::string& host_path, int32_t record_length) {
  Close();
  count_ = 0;
  length_ = record_length;
  // Next drops two bytes from each block; a shorter length would make that unsigned subtraction
  // wrap.
  if (record_length < 2) {
    error_ = host_path + ": record length " + std::to_string(record_length) + " is too short";
    return false;
  }
  file_ = std::fopen(host_path.c_str(), "rb");
  if (file_ == nullptr) {
    error_ = host_path + ": " + std::strerror(errno);
    return false;
  }
  block_.resize(static_cast<size_t>(record_length));
  return true;
}

bool InputRecordReader::Next(std::string* text) {
  if (file_ == nullptr) return false;
  size_t got = std::fread(block_.data(), 1, block_.size(), file_);
  // A lone end-of-file byte arrives here as a short block and is not counted as a record.
  if (got != block_.size()) return false;
  text->assign(block_.data(), block_.size() - 2);
  for (char& c : *text) {
    if (c == '\0') c = ' ';
  }
  ++count_;
  return true;
}

void InputRecordReader::Close() {
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
}

}  // namespace xfr
