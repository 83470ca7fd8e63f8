#include "archive/run_images.h"

namespace xfr::archive {
namespace {

using archive_db::BackendCode;
using archive_db::SqlValue;

// The images go as hexadecimal text: both engines keep it as it is, whatever bytes the records hold.
std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    text.push_back(kDigits[c >> 4]);
    text.push_back(kDigits[c & 15]);
  }
  return text;
}

int Nibble(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Empty for text that is not what Hex made; DecodeUnitImages refuses that too.
std::string Bytes(const std::string& text) {
  std::string bytes;
  if (text.size() % 2 != 0) return bytes;
  bytes.reserve(text.size() / 2);
  for (size_t i = 0; i < text.size(); i += 2) {
    const int high = Nibble(text[i]), low = Nibble(text[i + 1]);
    if (high < 0 || low < 0) return std::string();
    bytes.push_back(static_cast<char>(high * 16 + low));
  }
  return bytes;
}

}  // namespace

BackendCode RunImages::Failed(BackendCode code, const char* what) {
  error_ = std::string(what) + ": " + backend_.LastError();
  return code;
}

BackendCode RunImages::Ensure() {
  const char* statements[] = {
      "CREATE TABLE IF NOT EXISTS Sys_RunUnits (Run BIGINT NOT NULL, Unit BIGINT NOT NULL, ReturnNo BIGINT NOT "
      "NULL, Images TEXT NOT NULL)",
      "CREATE INDEX IF NOT EXISTS Sys_RunUnits_Run ON Sys_RunUnits (Run, Unit)",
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
  // Units of one return follow each other, so their order is the order of their numbers; units of other
  // returns committed at once on a server may share a number, and share no record.
  const BackendCode code = backend_.Execute(
      {"INSERT INTO Sys_RunUnits (Run, Unit, ReturnNo, Images) SELECT ?, COALESCE(MAX(Unit), 0) + 1, ?, ? FROM "
       "Sys_RunUnits WHERE Run = ?",
       {SqlValue(run), SqlValue(return_number), SqlValue(Hex(images)), SqlValue(run)}},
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
