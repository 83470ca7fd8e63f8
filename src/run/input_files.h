#pragma once
// The fifteen input files of the accounting export: their walk order, tables, section codes, the check of
// each file before the walk, and the reading of its fixed-length records.

#include <cstdint>
#include <cstdio>
#include <string>

namespace xfr {

class Environment;

struct InputFile {
  const char* name;          // file name, without extension
  int16_t table;             // table number of its records
  const char* section_code;  // section code of the report
  int check_order;           // position in the order of the pre-walk checks
};

// In walk order ("740-ANA" first).
inline constexpr InputFile kInputFiles[] = {
    {"740-ANA", 801, "A ", 1},  {"740-D", 814, "D ", 10},   {"740-E", 802, "E ", 2},    {"740-F", 804, "F ", 4},
    {"740-G", 803, "G ", 5},    {"740-IRAP", 805, "I ", 6}, {"740-AC1", 807, "C1", 7},  {"740-AC2", 808, "C2", 8},
    {"740-EC", 810, "EC", 3},   {"740-ACC", 813, "RN", 9},  {"740-LM", 815, "LM", 11},  {"740-IS", 816, "IS", 12},
    {"740-RX", 817, "RX", 14},  {"740-RS", 818, "RS", 13},  {"IS-EXP", 819, "EX", 15},
};
inline constexpr int kInputFileCount = 15;

// States of the pre-walk checks; any state but kInputOk stops the walk before the first file.
enum InputCheckState { kInputOk = 0, kInputBadLength = 1, kInputHasExtension = 2, kInputNeedsConversion = 3 };

// Checks one input file in drive + ":" + folder (found whatever the case of its path). The first name of the folder's listing that matches
// name + ".*" decides: none, nothing; a name with an extension, state 2; otherwise the length must be a
// whole number of records (or that plus one end-of-file byte 26), else state 1 and message 95147.
void CheckInputFile(Environment& env, const std::string& drive_letter, const std::string& folder,
                    const std::string& name, int32_t record_length, int* check_state);

// Reads one input file record by record: blocks of the record length, NUL bytes made blanks, the last two
// bytes (the line end) dropped. A trailing block shorter than a record ends the file.
class InputRecordReader {
 public:
  InputRecordReader() = default;
  ~InputRecordReader();
  InputRecordReader(const InputRecordReader&) = delete;
  InputRecordReader& operator=(const InputRecordReader&) = delete;

  // False when the file cannot be opened (the reason in error()).
  bool Open(const std::string& host_path, int32_t record_length);
  // The next record's text, false at the end of the file.
  bool Next(std::string* text);
  void Close();
  const std::string& error() const { return error_; }
  long records_read() const { return count_; }

 private:
  std::FILE* file_ = nullptr;
  int32_t length_ = 0;
  std::string block_;
  std::string error_;
  long count_ = 0;
};

}  // namespace xfr
