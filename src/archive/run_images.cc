#include "archive/run_images.h"

#include <chrono>
#include <cstring>

namespace xfr::archive {
namespace {

using archive_db::BackendCode;
using archive_db::SqlValue;

// The images go as base64 text: both engines keep it as it is, whatever bytes the records hold.
constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Text(const std::string& bytes) {
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t group = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    if (i + 1 < bytes.size()) group |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    if (i + 2 < bytes.size()) group |= static_cast<unsigned char>(bytes[i + 2]);
    text.push_back(kDigits[(group >> 18) & 63]);
    text.push_back(kDigits[(group >> 12) & 63]);
    text.push_back(i + 1 < bytes.size() ? kDigits[(group >> 6) & 63] : '=');
    text.push_back(i + 2 < bytes.size() ? kDigits[group & 63] : '=');
  }
  return text;
}

int Digit(char c) {
  const char* found = c == '\0' ? nullptr : std::strchr(kDigits, c);
  return found ? static_cast<int>(found - kDigits) : -1;
}

// Empty for text that is not what Text made; DecodeUnitImages refuses that too.
std::string Bytes(const std::string& text) {
  std::string bytes;
  if (text.size() % 4 != 0) return bytes;
  bytes.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    const int pad = last ? (text[i + 3] == '=') + (text[i + 2] == '=' && text[i + 3] == '=') : 0;
    uint32_t group = 0;
    for (int k = 0; k < 4; ++k) {
      const int digit = k >= 4 - pad ? 0 : Digit(text[i + k]);
      if (digit < 0) return std::string();
      group = group << 6 | static_cast<uint32_t>(digit);
    }
    bytes.push_back(static_cast<char>(group >> 16));
    if (pad < 2) bytes.push_back(static_cast<char>((group >> 8) & 255));
    if (pad < 1) bytes.push_back(static_cast<char>(group & 255));
  }
  return bytes;
}

}  // namespace

BackendCode RunImages::Failed(BackendCode code, const char* what) {
  error_ = std::string(what) + ": " + backend_.LastError();
  return code;
}

BackendCode RunImages::Ensure() {
  // No index: each unit's row then costs its commit one page of the table, and the table holds the kept
  // runs alone, which the undo and the drop read whole.
  const char* statements[] = {
      "CREATE TABLE IF NOT EXISTS Sys_RunUnits (Run BIGINT NOT NULL, Unit BIGINT NOT NULL, ReturnNo BIGINT NOT "
      "NULL, Images TEXT NOT NULL)",
  };
  for (const char* statement : statements) {
    // A server's concurrent first runs may race on the creation; the loser finds it made.
    BackendCode code = backend_.Execute({statement, {}}, nullptr);
    if (code != BackendCode::kOk) code = backend_.Execute({statement, {}}, nullptr);
    if (code != BackendCode::kOk) return Failed(code, "create the undo images");
  }
  return BackendCode::kOk;
}

BackendCode RunImages::Store(int64_t run, int64_t return_number, const std::string& images) {
  // A unit's number is the time of its store on the run's steady clock: the units of one return follow
  // each other in one process, so their numbers grow with them (units of other returns share no record).
  const int64_t unit =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count();
  const BackendCode code =
      backend_.Execute({"INSERT INTO Sys_RunUnits (Run, Unit, ReturnNo, Images) VALUES (?, ?, ?, ?)",
                        {SqlValue(run), SqlValue(unit), SqlValue(return_number), SqlValue(Text(images))}},
                       nullptr);
  return code == BackendCode::kOk ? code : Failed(code, "keep the unit's undo images");
}

BackendCode RunImages::DropBefore(int64_t first_kept, int64_t* dropped) {
  const BackendCode code =
      backend_.Execute({"DELETE FROM Sys_RunUnits WHERE Run < ?", {SqlValue(first_kept)}}, dropped);
  return code == BackendCode::kOk ? code : Failed(code, "drop the undo images of older runs");
}

BackendCode RunImages::Units(int64_t run, std::vector<StoredUnit>* units) {
  units->clear();
  archive_db::RecordSet rows;
  const BackendCode code = backend_.Query(
      {"SELECT Run, Unit, ReturnNo, Images FROM Sys_RunUnits WHERE Run = ? ORDER BY Unit", {SqlValue(run)}}, &rows);
  if (code != BackendCode::kOk) return Failed(code, "read the undo images");
  for (rows.MoveFirst(); !rows.Eof(); rows.MoveNext()) {
    StoredUnit& unit = units->emplace_back();
    unit.run = static_cast<int64_t>(archive_db::SqlNumber(rows.Field("Run")));
    unit.unit = static_cast<int64_t>(archive_db::SqlNumber(rows.Field("Unit")));
    unit.return_number = static_cast<int64_t>(archive_db::SqlNumber(rows.Field("ReturnNo")));
    unit.images = Bytes(archive_db::SqlText(rows.Field("Images")));
  }
  return code;
}

}  // namespace xfr::archive
