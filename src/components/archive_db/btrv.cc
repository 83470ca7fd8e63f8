/*
 * Turns numbered record operations on described files into calls on an SQL backend and maps the
 * outcomes to status codes, with the text of a failure in error_. The caller holds a position
 * block that names a cursor by its handle; the cursor keeps the current record, its compared keys
 * and the locks taken through it. Files are described with DefineFile and the archive opened with
 * Initialize before Open hands out a block. Reads, writes and deletes then find their cursor
 * through that block and move it after the backend has succeeded. A file that names another
 * database is served by a backend of its own, for reading.
 */
#include "components/archive_db/btrv.h"

#include <cstring>

#include "components/archive_db/file_spec.h"
#include "environment/text.h"
#include "platform/codepage.h"

namespace xfr::archive_db {

namespace {

// A block begins with the mark (5 bytes), the file number in three digits and "#", which puts the
// handle at 9. File 12 with handle 7 gives "XFRDB012#00000007". BlockText writes this layout and
// CursorOf reads it, so the two must change together.
constexpr char kBlockMark[] = "XFRDB";
constexpr size_t kBlockMarkLength = 5;
constexpr size_t kHandleAt = 9;
constexpr size_t kHandleDigits = 8;

// Copies the bytes because a field may start at an offset that is not aligned for T. The value is
// taken in the machine's byte order, and the caller must have checked that the record reaches that
// far.
template <typename T>
T Little(const std::string& record, size_t at) {
  T value;
  std::memcpy(&value, record.data() + at, sizeof value);
  return value;
}

// A field that the record is too short to hold gives a null value. The numeric widths come from
// the base type, not from the field's length. The type codes must agree with those from which
// FileColumns picks the column type: 6 and 9 whole numbers, 7, 8 and 28 real ones, the rest text.
SqlValue FieldValue(const FieldSpec& field, const std::string& record) {
  size_t at = static_cast<size_t>(field.offset);
  auto fits = [&](size_t width) { return at + width <= record.size(); };
  switch (field.base_type) {
    case 6: return fits(2) ? SqlValue(static_cast<int64_t>(Little<int16_t>(record, at))) : SqlValue();
    case 9: return fits(4) ? SqlValue(static_cast<int64_t>(Little<int32_t>(record, at))) : SqlValue();
    case 7: return fits(4) ? SqlValue(static_cast<double>(Little<float>(record, at))) : SqlValue();
    case 8:
    case 28: return fits(8) ? SqlValue(Little<double>(record, at)) : SqlValue();
    default: {
      if (!fits(static_cast<size_t>(field.length))) return SqlValue();
      std::string text = record.substr(at, static_cast<size_t>(field.length));
      // NULs become spaces before the trim, so a field padded either way gives the same column
      // value: "AB" followed by two NULs or two spaces is stored as "AB".
      for (char& c : text) {
        if (c == '\0') c = ' ';
      }
      text = RTrim(text);
      // A blank text field is stored as null, so a query has to look for null and not for an empty
      // string.
      return text.empty() ? SqlValue() : SqlValue(std::move(text));
    }
  }
}

// The last two digits decide, whatever the lock bias: 55 gives 55 and returns the key alone, 405
// gives 5 and returns the record as well.
bool KeyOnly(int16_t op) {
  return op % 100 >= 50;
}
// The lock biases (100 to 400) ask for the record to be locked as it is read.
bool Locking(int16_t op) {
  return op >= 100;
}

}  // namespace

// Four bytes, lowest first, so position 258 becomes 02 01 00 00. The id has to fit in 32 bits to
// come back whole from PositionValue.
std::string PositionText(int64_t id) {
  uint32_t value = static_cast<uint32_t>(id);
  std::string text(4, '\0');
  for (int i = 0; i < 4; ++i) text[static_cast<size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xff);
  return text;
}

// The step through unsigned char keeps a byte of 0x80 or more from being sign-extended over the
// higher bytes. Text shorter than four bytes is read as if the missing high bytes were zero.
int64_t PositionValue(std::string_view text) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4 && i < text.size(); ++i) {
    value |= static_cast<uint32_t>(static_cast<unsigned char>(text[i])) << (8 * i);
  }
  return value;
}

// The values stand in FileColumns order, as RowData requires. Columns that belong to other tables
// of the file stay null. If two fields of this table share a column name, the later one in the
// description wins.
std::vector<SqlValue> ColumnValues(const FileSpec& file_spec, int16_t table, const std::string& record) {
  std::vector<FileColumn> columns = FileColumns(file_spec);
  std::vector<SqlValue> values(columns.size());
  for (const FieldSpec& field : file_spec.fields) {
    if (field.table != table) continue;
    for (size_t c = 0; c < columns.size(); ++c) {
      if (SameSqlName(columns[c].name, field.name)) values[c] = FieldValue(field, record);
    }
  }
  return values;
}

// The backend must not be null, since the methods use it unchecked. The path mapper and the
// factory may be empty: paths are then taken as they are, and files of other databases cannot be
// opened. Nothing is opened here.
clsBtrv::clsBtrv(PathMapper to_host, std::unique_ptr<ArchiveBackend> backend, BackendFactory external_backends)
    : to_host_(std::move(to_host)), backend_(std::move(backend)), external_factory_(std::move(external_backends)) {}

// Another procedure's database is opened at its first use and kept under its path until Dispose,
// so its files share one connection. A failed open is not kept, and the next call tries again. On
// null the reason is in error_.
ArchiveBackend* clsBtrv::BackendOf(const FileSpec& file_spec) {
  if (file_spec.database.empty()) return backend_.get();
  auto found = external_.find(file_spec.database);
  if (found != external_.end()) return found->second.get();
  std::string host = to_host_ ? to_host_(file_spec.database) : file_spec.database;
  std::unique_ptr<ArchiveBackend> backend = external_factory_ ? external_factory_() : nullptr;
  if (host.empty() || !backend) {
    error_ = "archive database \"" + file_spec.database + "\": the path cannot be mapped";
    return nullptr;
  }
  // False for `create`: a missing database must be reported as missing and not made empty here.
  BackendCode code = backend->Open(host, false);
  if (code != BackendCode::kOk) {
    error_ = code == BackendCode::kNotFound ? "archive database \"" + file_spec.database + "\" does not exist"
                                            : platform::Utf8ToCp1252(backend->LastError());
    return nullptr;
  }
  return external_.emplace(file_spec.database, std::move(backend)).first->second.get();
}

clsBtrv::~clsBtrv() {
  Dispose();
}

int16_t clsBtrv::Fail(int16_t status, const std::string& text) {
  error_ = text;
  return status;
}

// The caller says what a missing row means to it, since that differs: a failed equal search, the
// end of the file or a bad address. That case sets no error text; the other failures do.
int16_t clsBtrv::FromBackend(BackendCode code, int16_t not_found) {
  return FromBackend(*backend_, code, not_found);
}

// Takes the backend that made the call, because the text must come from the connection that
// failed. A lock wait that ran out is reported here as a locked file; Locked handles the case of a
// single record before it comes here.
int16_t clsBtrv::FromBackend(ArchiveBackend& store, BackendCode code, int16_t not_found) {
  switch (code) {
    case BackendCode::kOk: return kStatusOk;
    case BackendCode::kNotFound: return not_found;
    case BackendCode::kDuplicate: return Fail(kStatusDuplicateKey, platform::Utf8ToCp1252(store.LastError()));
    case BackendCode::kBusy: return Fail(kStatusFileLocked, platform::Utf8ToCp1252(store.LastError()));
    case BackendCode::kError: break;
  }
  return Fail(kStatusIoError, platform::Utf8ToCp1252(store.LastError()));
}

// DatabaseFile, CreateDatabase and LayoutProgramVersion must be set before this call, as the
// arguments are not used. An opened database counts as usable after CheckLayout has accepted it.
int16_t clsBtrv::Initialize(const std::string& /*root*/, const std::string& /*procedure*/,
                            const std::string& /*application*/) {
  error_.clear();
  // Reset first, so that a failed open does not leave the result of an earlier archive to be read.
  layout_check_ = LayoutCheck();
  // A server backend takes the database's name as it stands; mapping it as a path would change it.
  if (!backend_->OpensFiles()) {
    BackendCode opened = backend_->Open(DatabaseFile, CreateDatabase);
    if (opened == BackendCode::kNotFound) return Fail(kStatusIoError, platform::Utf8ToCp1252(backend_->LastError()));
    return opened == BackendCode::kOk ? CheckLayout() : FromBackend(opened, kStatusIoError);
  }
  std::string host = to_host_ ? to_host_(DatabaseFile) : DatabaseFile;
  if (host.empty()) return Fail(kStatusIoError, "archive database \"" + DatabaseFile + "\": the path cannot be mapped");
  BackendCode opened = backend_->Open(host, CreateDatabase);
  if (opened == BackendCode::kNotFound)
    return Fail(kStatusIoError, "archive database \"" + DatabaseFile + "\" not found");
  return opened == BackendCode::kOk ? CheckLayout() : FromBackend(opened, kStatusIoError);
}

// Both refusals close the backend, so a later Open of one of the archive's files answers that the
// database is not open instead of working on a schema that was not accepted.
int16_t clsBtrv::CheckLayout() {
  layout_check_ = CheckArchiveLayout(*backend_, LayoutProgramVersion);
  switch (layout_check_.outcome) {
    case LayoutCheck::Outcome::kCurrent:
    case LayoutCheck::Outcome::kRecorded:
    case LayoutCheck::Outcome::kUpgraded: return kStatusOk;
    case LayoutCheck::Outcome::kNewer: {
      // Not a byte of it is written by a program that does not know its schema.
      const std::string refusal = platform::Utf8ToCp1252(RefusalText(layout_check_, DatabaseFile));
      backend_->Close();
      return Fail(kStatusIoError, refusal);
    }
    case LayoutCheck::Outcome::kFailed: break;
  }
  // The reason is copied before Close, so the message does not depend on what closing leaves in
  // LastError.
  const std::string reason = "the archive's layout record: " + platform::Utf8ToCp1252(backend_->LastError());
  backend_->Close();
  return Fail(kStatusIoError, reason);
}

// Returns the problem as text, or an empty string on success; a description that fails the check
// changes nothing. Describing a number again drops the file's open cursors, so blocks handed out
// earlier no longer name an open file.
std::string clsBtrv::DefineFile(FileSpec file_spec) {
  std::string problem = CheckFileSpec(file_spec);
  if (!problem.empty()) return problem;
  // Read out before the description is moved into files_, since it is still needed afterwards.
  int16_t number = file_spec.number;
  for (auto it = cursors_.begin(); it != cursors_.end();) {
    it = it->second.file == number ? cursors_.erase(it) : std::next(it);
  }
  files_[number] = std::move(file_spec);
  // The next Open must run EnsureFile again, because the new description may name columns or keys
  // the table does not have yet.
  ensured_.erase(number);
  backend_->ClearStatementCache();
  return "";
}

const FileSpec* clsBtrv::FileDescription(int16_t file) const {
  auto found = files_.find(file);
  return found == files_.end() ? nullptr : &found->second;
}

// The last four bytes show the position for the caller, zeros while there is none. They are not
// read back: CursorOf goes by the handle, and the cursor holds the position that counts.
std::string clsBtrv::BlockText(int handle, const Cursor& cursor) const {
  std::string block(kPositionBlockLength, ' ');
  std::string head = std::string(kBlockMark) + ZeroPad(cursor.file, 3) + "#" + ZeroPad(handle, kHandleDigits);
  block.replace(0, head.size(), head);
  block.replace(kPositionBlockLength - 4, 4, cursor.positioned ? PositionText(cursor.id) : std::string(4, '\0'));
  return block;
}

// Null for a block that is blank, damaged, closed or of a file described anew; `file_spec` is set
// on success alone. The file comes from the cursor, not from the number written in the block.
clsBtrv::Cursor* clsBtrv::CursorOf(const std::string& pos_blk, const FileSpec** file_spec) {
  if (pos_blk.size() != kPositionBlockLength || pos_blk.compare(0, kBlockMarkLength, kBlockMark) != 0) {
    return nullptr;
  }
  int handle = 0;
  for (size_t i = kHandleAt; i < kHandleAt + kHandleDigits; ++i) {
    if (pos_blk[i] < '0' || pos_blk[i] > '9') return nullptr;
    // Eight digits reach 99999999 at most, which fits an int.
    handle = handle * 10 + (pos_blk[i] - '0');
  }
  auto found = cursors_.find(handle);
  if (found == cursors_.end()) return nullptr;
  auto file = files_.find(found->second.file);
  if (file == files_.end()) return nullptr;
  *file_spec = &file->second;
  return &found->second;
}

// With `create` the file's table is made ready and no cursor is opened; otherwise a new cursor is
// made and its block returned. A file of another database can be opened while the main archive is
// closed.
int16_t clsBtrv::Open(int16_t file, bool create, std::string& pos_blk) {
  error_.clear();
  auto found = files_.find(file);
  bool external = found != files_.end() && !found->second.database.empty();
  if (!external && !backend_->is_open()) return Fail(kStatusIoError, "the archive database is not open");
  if (found == files_.end()) return Fail(kStatusFileNotFound, "file " + std::to_string(file) + " is not described");
  const FileSpec& file_spec = found->second;
  if (!file_spec.database.empty()) {
    // A sibling procedure's archive is only read: it must exist, and nothing is created in it.
    if (!BackendOf(file_spec)) return kStatusFileNotFound;
  } else if (!ensured_[file]) {
    // The filler supplies columns that an existing table lacks from its stored records. ensured_
    // is set after success, so a failed attempt is repeated at the next Open, and a successful one
    // is not until DefineFile or Dispose clears it.
    BackendCode code = backend_->EnsureFile(file_spec, [&file_spec](int16_t table, const std::string& record) {
      return ColumnValues(file_spec, table, record);
    });
    if (code != BackendCode::kOk) return FromBackend(code, kStatusIoError);
    ensured_[file] = true;
  }
  // Leaves `pos_blk` as it was. SQLHelper_GetQueryRecorset relies on this to prepare tables
  // without leaving cursors behind.
  if (create) return kStatusOk;
  // Handles count up and are not given out again after a close, so a stale copy of a block does
  // not reach a later cursor.
  int handle = next_handle_++;
  Cursor& cursor = cursors_[handle];
  cursor.file = file;
  pos_blk = BlockText(handle, cursor);
  return kStatusOk;
}

int16_t clsBtrv::MyBtrCall_OpenExt(int16_t file, int16_t /*mode*/, std::string& pos_blk) {
  return Open(file, false, pos_blk);
}

int16_t clsBtrv::MyBtrCall_CreateExt(int16_t file, int16_t /*mode*/, std::string& pos_blk) {
  return Open(file, true, pos_blk);
}

// The archive number that limits backend calls to one archive's rows: empty for files that are not
// kept per archive, and a separate number for files of another procedure's database.
std::string clsBtrv::Archive(const FileSpec& file_spec) const {
  if (file_spec.scope != FileScope::kArchive) return std::string();
  return file_spec.database.empty() ? Sys_NumArc : Sys_ExternalNumArc;
}

// The keys follow the order of the file's key list, so a key number indexes them directly. The
// record is moved in last, because the keys and columns are computed from it.
RowData clsBtrv::RowOf(const FileSpec& file_spec, int16_t table, std::string record) const {
  RowData row;
  row.table = table;
  row.archive = Archive(file_spec);
  for (const KeySpec& key : file_spec.keys) row.keys.push_back(ComparableKey(key, KeyFromRecord(key, record)));
  row.columns = ColumnValues(file_spec, table, record);
  row.record = std::move(record);
  return row;
}

// The record is copied because Read and Direct move it out of `row` afterwards. The copy is also
// what Write and Remove compare with the stored row to notice a change by someone else.
void clsBtrv::Position(Cursor& cursor, const FileSpec& /*file_spec*/, const StoredRow& row) {
  cursor.positioned = true;
  cursor.deleted = false;
  cursor.id = row.id;
  cursor.keys = row.keys;
  cursor.record = row.record;
}

// A record this cursor has locked already is not locked again, which keeps one hold per id in
// `locked`.
int16_t clsBtrv::LockCurrent(Cursor& cursor, const FileSpec& file_spec, int64_t id) {
  if (cursor.locked.count(id)) return kStatusOk;
  return Locked(cursor, file_spec, id, backend_->LockRecord(file_spec, Archive(file_spec), id));
}

// Books the outcome of a lock request made by the caller. FindAndLock may lock a record the cursor
// already holds: reading record 9 twice with 405 takes two holds, the second insert into `locked`
// fails, and one hold is given back. One unlock then frees the record.
int16_t clsBtrv::Locked(Cursor& cursor, const FileSpec& file_spec, int64_t id, BackendCode code) {
  if (code == BackendCode::kBusy) return Fail(kStatusRecordInUse, platform::Utf8ToCp1252(backend_->LastError()));
  int16_t status = FromBackend(code, kStatusIoError);
  if (status == kStatusOk && !cursor.locked.insert(id).second) {
    (void)backend_->UnlockRecord(file_spec, Archive(file_spec), id);
  }
  return status;
}

// The common path of the keyed reads. The cursor moves after both the search and the lock have
// succeeded, so a failed read leaves the current record where it was. A key-only read leaves
// `data` and `data_len` alone, but the cursor still takes the whole record.
int16_t clsBtrv::Read(Seek seek, Kind kind, bool lock, std::string& pos_blk, std::string& data, int& data_len,
                      std::string& key, int& key_len, int16_t key_number) {
  error_.clear();
  const FileSpec* file_spec = nullptr;
  Cursor* cursor = CursorOf(pos_blk, &file_spec);
  if (!cursor) return Fail(kStatusFileNotOpen, "the position block names no open file");
  if (key_number < 0 || static_cast<size_t>(key_number) >= file_spec->keys.size()) {
    return Fail(kStatusInvalidKeyNumber,
                "file " + std::to_string(file_spec->number) + " has no key " + std::to_string(key_number + 1));
  }
  const KeySpec& key_spec = file_spec->keys[static_cast<size_t>(key_number)];
  std::string search;
  int64_t id = 0;
  // Next and previous start from the cursor's own key and position, not from the caller's key. The
  // position is needed to step through records with equal keys, and as the cursor holds the
  // compared form of all keys, the caller may change the key number between two reads.
  if (seek == Seek::kNext || seek == Seek::kPrevious) {
    if (!cursor->positioned) return Fail(kStatusInvalidPositioning, "no current record to move from");
    search = cursor->keys[static_cast<size_t>(key_number)];
    id = cursor->id;
  } else if (seek != Seek::kFirst && seek != Seek::kLast) {
    // The length is held between zero and the bytes really present: a `key_len` of 20 with a
    // 6-byte key uses 6.
    size_t given = static_cast<size_t>(std::max(0, std::min<int>(key_len, static_cast<int>(key.size()))));
    search = key.substr(0, given);
    // A partial key is filled with NULs to the key's full length, or a longer one cut to it,
    // before conversion. With a 10-byte key and 4 bytes given, 6 NULs follow.
    search.resize(static_cast<size_t>(key_spec.length()), '\0');
    search = ComparableKey(key_spec, search);
  }
  ArchiveBackend* store = BackendOf(*file_spec);
  if (!store) return kStatusFileNotFound;
  StoredRow row;
  // Must come before the search, since it applies to the next read; a record locked on the
  // strength of an old copy would fail the comparison when it is updated.
  if (lock) store->ReadAfresh();
  // Records of another procedure's database are read without a lock even when one is asked for, as
  // they cannot be written through here.
  const bool locking = lock && file_spec->database.empty();
  BackendCode locked = BackendCode::kOk;
  BackendCode code =
      locking ? store->FindAndLock(*file_spec, key_number, seek, Archive(*file_spec), search, id, &row, &locked)
              : store->Find(*file_spec, key_number, seek, Archive(*file_spec), search, id, &row);
  // No match is "key not found" for an equal search, while for the other seeks it means that the
  // file has no further record in that direction.
  int16_t status = FromBackend(*store, code, seek == Seek::kEqual ? kStatusKeyNotFound : kStatusEndOfFile);
  if (status == kStatusOk && locking) status = Locked(*cursor, *file_spec, row.id, locked);
  if (status != kStatusOk) return status;
  Position(*cursor, *file_spec, row);
  if (kind == Kind::kRead) {
    data_len = static_cast<int>(row.record.size());
    data = std::move(row.record);
  }
  // The caller gets the key as the record stores it, not in compared form. It is taken from the
  // cursor because `row.record` may have been moved out by now.
  key = KeyFromRecord(key_spec, cursor->record);
  key_len = static_cast<int>(key.size());
  pos_blk.replace(kPositionBlockLength - 4, 4, PositionText(cursor->id));
  return kStatusOk;
}

// Insert and update share the checks before and the repositioning after. An update needs a current
// record that has not been deleted through this cursor and that is still stored byte for byte as
// it was read. After success the cursor stands on the written record.
int16_t clsBtrv::Write(bool insert, std::string& pos_blk, std::string& data, int& data_len, std::string& key,
                       int& key_len, int16_t key_number) {
  error_.clear();
  const FileSpec* file_spec = nullptr;
  Cursor* cursor = CursorOf(pos_blk, &file_spec);
  if (!cursor) return Fail(kStatusFileNotOpen, "the position block names no open file");
  if (key_number < 0 || static_cast<size_t>(key_number) >= file_spec->keys.size()) {
    return Fail(kStatusInvalidKeyNumber,
                "file " + std::to_string(file_spec->number) + " has no key " + std::to_string(key_number + 1));
  }
  size_t length = static_cast<size_t>(std::max(0, std::min<int>(data_len, static_cast<int>(data.size()))));
  if (length == 0) return Fail(kStatusInvalidOperation, "an empty record cannot be written");
  std::string record = data.substr(0, length);
  // The table number comes from ILIN, which the caller sets before the call. Zero is replaced when
  // the file has a single table, as there is then no choice to make.
  int16_t table = ILIN;
  if (table == 0 && file_spec->tables.size() == 1) table = file_spec->tables.front();
  if (!file_spec->database.empty()) {
    return Fail(kStatusInvalidOperation,
                "file " + std::to_string(file_spec->number) + " of another procedure is only read");
  }

  int64_t id = 0;
  if (insert) {
    BackendCode code = backend_->Insert(*file_spec, RowOf(*file_spec, table, record), &id);
    if (code == BackendCode::kDuplicate) {
      return Fail(kStatusDuplicateKey, "file " + std::to_string(file_spec->number) + ": a record with that key exists");
    }
    int16_t status = FromBackend(code, kStatusIoError);
    if (status != kStatusOk) return status;
  } else {
    if (!cursor->positioned || cursor->deleted) return Fail(kStatusInvalidPositioning, "no current record to update");
    StoredRow stored;
    // Compares with the record as this cursor read it. If A and B both read a record and B updates
    // it, A's update ends in kStatusConflict and B's change stays. Within a transaction the row is
    // also kept from other connections between this read and the update.
    BackendCode code = backend_->ReadForChange(*file_spec, Archive(*file_spec), cursor->id, &stored);
    if (code == BackendCode::kNotFound || (code == BackendCode::kOk && stored.record != cursor->record)) {
      return Fail(kStatusConflict,
                  "file " + std::to_string(file_spec->number) + ": the record changed since it was read");
    }
    int16_t status = FromBackend(code, kStatusIoError);
    if (status != kStatusOk) return status;
    id = cursor->id;
    code = backend_->Update(*file_spec, id, RowOf(*file_spec, table, record));
    if (code == BackendCode::kDuplicate) {
      return Fail(kStatusDuplicateKey, "file " + std::to_string(file_spec->number) + ": a record with that key exists");
    }
    // A row that is gone at this point was removed since it was read, so it counts as a conflict
    // too.
    status = FromBackend(code, kStatusConflict);
    if (status != kStatusOk) return status;
  }
  // The keys are computed from the new contents, so after an update that changed a key, next and
  // previous go on from the new place in that order.
  StoredRow row;
  row.id = id;
  row.table = table;
  for (const KeySpec& key_spec : file_spec->keys)
    row.keys.push_back(ComparableKey(key_spec, KeyFromRecord(key_spec, record)));
  row.record = record;
  Position(*cursor, *file_spec, row);
  key = KeyFromRecord(file_spec->keys[static_cast<size_t>(key_number)], record);
  key_len = static_cast<int>(key.size());
  pos_blk.replace(kPositionBlockLength - 4, 4, PositionText(id));
  return kStatusOk;
}

// Makes the same comparison as an update, so a record that someone else has changed is not deleted
// unseen. The position in the block is left as it is.
int16_t clsBtrv::Remove(std::string& pos_blk) {
  error_.clear();
  const FileSpec* file_spec = nullptr;
  Cursor* cursor = CursorOf(pos_blk, &file_spec);
  if (!cursor) return Fail(kStatusFileNotOpen, "the position block names no open file");
  if (!cursor->positioned || cursor->deleted) return Fail(kStatusInvalidPositioning, "no current record to delete");
  if (!file_spec->database.empty()) {
    return Fail(kStatusInvalidOperation,
                "file " + std::to_string(file_spec->number) + " of another procedure is only read");
  }
  StoredRow stored;
  BackendCode code = backend_->ReadForChange(*file_spec, Archive(*file_spec), cursor->id, &stored);
  if (code == BackendCode::kNotFound || (code == BackendCode::kOk && stored.record != cursor->record)) {
    return Fail(kStatusConflict,
                "file " + std::to_string(file_spec->number) + ": the record changed since it was read");
  }
  int16_t status = FromBackend(code, kStatusIoError);
  if (status != kStatusOk) return status;
  status = FromBackend(backend_->Delete(*file_spec, cursor->id), kStatusConflict);
  // The deleted record's key and position stay current, so next and previous walk on from it.
  if (status == kStatusOk) cursor->deleted = true;
  return status;
}

// `data` serves both ways: it brings the four position bytes and takes the record found there. The
// cursor moves once the read, and the lock if one is asked for, have succeeded.
int16_t clsBtrv::Direct(bool lock, std::string& pos_blk, std::string& data, int& data_len, std::string& key,
                        int& key_len, int16_t key_number) {
  error_.clear();
  const FileSpec* file_spec = nullptr;
  Cursor* cursor = CursorOf(pos_blk, &file_spec);
  if (!cursor) return Fail(kStatusFileNotOpen, "the position block names no open file");
  // Here the key number decides just which key is returned, so one out of range falls back to the
  // first key instead of failing as in Read.
  if (key_number < 0 || static_cast<size_t>(key_number) >= file_spec->keys.size()) key_number = 0;
  if (data.size() < 4) return Fail(kStatusInvalidRecordAddress, "no position given");
  int64_t id = PositionValue(data);
  ArchiveBackend* store = BackendOf(*file_spec);
  if (!store) return kStatusFileNotFound;
  StoredRow row;
  if (lock) store->ReadAfresh();
  BackendCode code = store->ReadById(*file_spec, Archive(*file_spec), id, &row);
  int16_t status = FromBackend(*store, code, kStatusInvalidRecordAddress);
  if (status != kStatusOk) {
    // FromBackend gives no text for a missing row, so it is supplied here.
    if (code == BackendCode::kNotFound)
      error_ = "file " + std::to_string(file_spec->number) + ": no record at position " + std::to_string(id);
    return status;
  }
  if (lock && file_spec->database.empty()) {
    status = LockCurrent(*cursor, *file_spec, id);
    if (status != kStatusOk) return status;
  }
  Position(*cursor, *file_spec, row);
  data_len = static_cast<int>(row.record.size());
  data = std::move(row.record);
  key = KeyFromRecord(file_spec->keys[static_cast<size_t>(key_number)], cursor->record);
  key_len = static_cast<int>(key.size());
  pos_blk.replace(kPositionBlockLength - 4, 4, PositionText(id));
  return kStatusOk;
}

// One parameter list for the operations, because MyBtrCall reaches them through a single
// member-pointer type and their signatures must be the same.
#define XFR_BTR_ARGS                                                                                   \
  int16_t &op, std::string &pos_blk, std::string &data, int &data_len, std::string &key, int &key_len, \
      int16_t &key_number
// The seek is fixed by the method and the rest by `op`: for GetEqual, 5 reads the record, 55 the
// key alone, and 405 reads the record and locks it.
#define XFR_BTR_READ(name, seek)                                                                                      \
  int16_t clsBtrv::name(XFR_BTR_ARGS) {                                                                               \
    return Read(seek, KeyOnly(op) ? Kind::kKeyOnly : Kind::kRead, Locking(op), pos_blk, data, data_len, key, key_len, \
                key_number);                                                                                          \
  }

XFR_BTR_READ(MyBtrCall_GetEqual, Seek::kEqual)
XFR_BTR_READ(MyBtrCall_GetNext, Seek::kNext)
XFR_BTR_READ(MyBtrCall_GetPrevious, Seek::kPrevious)
XFR_BTR_READ(MyBtrCall_GetGreater, Seek::kGreater)
XFR_BTR_READ(MyBtrCall_GetGreaterOrEqual, Seek::kGreaterOrEqual)
XFR_BTR_READ(MyBtrCall_GetLessThan, Seek::kLess)
XFR_BTR_READ(MyBtrCall_GetLessOrEqual, Seek::kLessOrEqual)
XFR_BTR_READ(MyBtrCall_GetFirst, Seek::kFirst)
XFR_BTR_READ(MyBtrCall_GetLast, Seek::kLast)
// One record per call: the extended form of the next-record read.
XFR_BTR_READ(MyBtrCall_GetNextExt, Seek::kNext)
#undef XFR_BTR_READ

int16_t clsBtrv::MyBtrCall_Close(XFR_BTR_ARGS) {
  (void)op, (void)data, (void)data_len, (void)key, (void)key_len, (void)key_number;
  error_.clear();
  const FileSpec* file_spec = nullptr;
  Cursor* cursor = CursorOf(pos_blk, &file_spec);
  if (!cursor) return Fail(kStatusFileNotOpen, "the position block names no open file");
  // Done before the cursor is erased, since it holds the list of locked ids. Locks are taken on
  // the main archive alone, so backend_ is the one to ask.
  for (int64_t id : cursor->locked) (void)backend_->UnlockRecord(*file_spec, Archive(*file_spec), id);
  // CursorOf has checked these digits, so the conversion cannot throw. `cursor` must not be used
  // after this.
  cursors_.erase(std::stoi(pos_blk.substr(kHandleAt, kHandleDigits)));
  // A blank block lacks the mark, so using it again answers kStatusFileNotOpen.
  pos_blk.assign(kPositionBlockLength, ' ');
  return kStatusOk;
}

int16_t clsBtrv::MyBtrCall_Insert(XFR_BTR_ARGS) {
  (void)op;
  return Write(true, pos_blk, data, data_len, key, key_len, key_number);
}

// One record per call: the extended form of the insert.
int16_t clsBtrv::MyBtrCall_InsertExt(XFR_BTR_ARGS) {
  (void)op;
  return Write(true, pos_blk, data, data_len, key, key_len, key_number);
}

int16_t clsBtrv::MyBtrCall_Update(XFR_BTR_ARGS) {
  (void)op;
  return Write(false, pos_blk, data, data_len, key, key_len, key_number);
}

int16_t clsBtrv::MyBtrCall_Delete(XFR_BTR_ARGS) {
  (void)op, (void)data, (void)data_len, (void)key, (void)key_len, (void)key_number;
  return Remove(pos_blk);
}

// Puts the position into `data` in the form GetDirect takes it from there. It also answers after a
// delete, because the cursor keeps the deleted record's position.
int16_t clsBtrv::MyBtrCall_GetPosition(XFR_BTR_ARGS) {
  (void)op, (void)key, (void)key_len, (void)key_number;
  error_.clear();
  const FileSpec* file_spec = nullptr;
  Cursor* cursor = CursorOf(pos_blk, &file_spec);
  if (!cursor) return Fail(kStatusFileNotOpen, "the position block names no open file");
  if (!cursor->positioned) return Fail(kStatusInvalidPositioning, "no current record");
  data = PositionText(cursor->id);
  data_len = 4;
  return kStatusOk;
}

int16_t clsBtrv::MyBtrCall_GetDirect(XFR_BTR_ARGS) {
  return Direct(Locking(op), pos_blk, data, data_len, key, key_len, key_number);
}

// Releases every record lock taken through the block (the backend's; an engine without record locks
// leaves exclusion to the operation locks).
int16_t clsBtrv::MyBtrCall_Unlock(XFR_BTR_ARGS) {
  (void)op, (void)data, (void)data_len, (void)key, (void)key_len, (void)key_number;
  error_.clear();
  const FileSpec* file_spec = nullptr;
  Cursor* cursor = CursorOf(pos_blk, &file_spec);
  // A block without a cursor holds no locks, so there is nothing to release and no failure.
  if (!cursor) return kStatusOk;
  int16_t status = kStatusOk;
  // Goes on after a failure so that the remaining locks are still released; the first failing
  // status is the one returned.
  for (int64_t id : cursor->locked) {
    int16_t released = FromBackend(backend_->UnlockRecord(*file_spec, Archive(*file_spec), id), kStatusIoError);
    if (status == kStatusOk) status = released;
  }
  cursor->locked.clear();
  return status;
}

// Looks `op` up in the table and calls the method found with the same arguments. A code with a
// lock bias needs its own entry: 405, 409 and 423 are listed, while 105 matches nothing even
// though Locking would accept it.
int16_t clsBtrv::MyBtrCall(XFR_BTR_ARGS) {
  using Call = int16_t (clsBtrv::*)(XFR_BTR_ARGS);
  struct Route {
    std::initializer_list<int16_t> codes;
    Call call;
  };
  static const Route kRoutes[] = {
      {{1}, &clsBtrv::MyBtrCall_Close},
      {{2}, &clsBtrv::MyBtrCall_Insert},
      {{3}, &clsBtrv::MyBtrCall_Update},
      {{4}, &clsBtrv::MyBtrCall_Delete},
      {{5, 55, 405}, &clsBtrv::MyBtrCall_GetEqual},
      {{6, 56}, &clsBtrv::MyBtrCall_GetNext},
      {{7, 57}, &clsBtrv::MyBtrCall_GetPrevious},
      {{8, 58}, &clsBtrv::MyBtrCall_GetGreater},
      {{9, 50, 59, 409}, &clsBtrv::MyBtrCall_GetGreaterOrEqual},
      {{10, 60}, &clsBtrv::MyBtrCall_GetLessThan},
      {{11, 61}, &clsBtrv::MyBtrCall_GetLessOrEqual},
      {{12, 62}, &clsBtrv::MyBtrCall_GetFirst},
      {{13, 63}, &clsBtrv::MyBtrCall_GetLast},
      {{22}, &clsBtrv::MyBtrCall_GetPosition},
      {{23, 423}, &clsBtrv::MyBtrCall_GetDirect},
      {{27}, &clsBtrv::MyBtrCall_Unlock},
      {{36, 86}, &clsBtrv::MyBtrCall_GetNextExt},
      {{40}, &clsBtrv::MyBtrCall_InsertExt},
  };
  for (const Route& route : kRoutes) {
    for (int16_t code : route.codes) {
      if (code == op) return (this->*route.call)(op, pos_blk, data, data_len, key, key_len, key_number);
    }
  }
  // A code outside the table does nothing and answers kStatusOk, with error_ left as it was.
  return kStatusOk;
}
#undef XFR_BTR_ARGS

// One unit at a time: a second begin is refused and the open unit goes on unchanged.
int16_t clsBtrv::BeginTransaction() {
  error_.clear();
  if (backend_->in_transaction()) return Fail(kStatusTransactionActive, "a transaction is already open");
  return FromBackend(backend_->Begin(), kStatusIoError);
}

int16_t clsBtrv::BeginTrial() {
  error_.clear();
  if (!backend_->is_open()) return Fail(kStatusIoError, "the archive database is not open");
  return FromBackend(backend_->BeginTrial(), kStatusIoError);
}

void clsBtrv::EndTrial() {
  backend_->EndTrial();
}

// For callers whose changes must be undone with the trial. Without this check, a unit begun after
// the trial had ended would be committed for good.
int16_t clsBtrv::BeginTransactionInTrial() {
  error_.clear();
  if (!backend_->in_trial()) return Fail(kStatusIoError, "no trial is open: the unit would reach the archive");
  return BeginTransaction();
}

int16_t clsBtrv::CommitTransaction() {
  error_.clear();
  if (!backend_->in_transaction()) return Fail(kStatusNoTransaction, "no transaction is open");
  return FromBackend(backend_->Commit(), kStatusIoError);
}

int16_t clsBtrv::RollbackTransaction() {
  error_.clear();
  if (!backend_->in_transaction()) return Fail(kStatusNoTransaction, "no transaction is open");
  return FromBackend(backend_->Rollback(), kStatusIoError);
}

// Replaces the texts that the two lookups below search. The load's status decides the result,
// while details of the contents are collected in field_text_problems_.
bool clsBtrv::LoadCodCampiAlternativo(const std::string& path, const std::string& name) {
  error_.clear();
  std::string host = to_host_ ? to_host_(path) : path;
  if (host.empty()) {
    error_ = "field texts \"" + path + "\": the path cannot be mapped";
    return false;
  }
  Status status = field_texts_.Load(host, name, &field_text_problems_);
  if (!status.ok()) error_ = status.message();
  return status.ok();
}

bool clsBtrv::ReadInfoCampoAlternativo(rs255& result, const std::string& key, const std::string& name) const {
  return field_texts_.Find(name, key, &result);
}

bool clsBtrv::ReadInfoCampoApplicativo(rs255& result, const std::string& key) const {
  return field_texts_.FindAny(key, &result);
}

// Covers the backends of other databases as well as the main one.
void clsBtrv::ClearCache() {
  backend_->ClearStatementCache();
  for (auto& external : external_) external.second->ClearStatementCache();
}

// Runs no query in spite of its name: it asks for a checkpoint, and with the archive closed there
// is nothing to do, which counts as success.
int16_t clsBtrv::ExecuteUpdateQuery() {
  error_.clear();
  if (!backend_->is_open()) return kStatusOk;
  return FromBackend(backend_->Checkpoint(), kStatusIoError);
}

// Does nothing for files that are not temporary, or whose table has not been made ready yet and so
// cannot be emptied. The table itself stays, whatever `keep_structure` says.
int16_t clsBtrv::KillAllTmp(int16_t file, bool /*keep_structure*/) {
  error_.clear();
  auto found = files_.find(file);
  if (found == files_.end() || found->second.scope != FileScope::kTemporary || !ensured_[file]) return kStatusOk;
  return FromBackend(backend_->ClearTemporary(found->second), kStatusIoError);
}

// Blocks handed out before this name no cursor any more, and files are made ready again on their
// next Open. The descriptions in files_ stay, so Initialize can follow without describing them
// again. The destructor calls this too, so it must bear being run twice.
void clsBtrv::Dispose() {
  cursors_.clear();
  ensured_.clear();
  external_.clear();
  backend_->Close();
}

// The object quotes names through a plain pointer to this component's backend, so it must not be
// used after the component is gone. Null `columns` passes an empty column list.
std::unique_ptr<SQLHelperObject> clsBtrv::SQLHelper_GetObject(int16_t table, bool distinct, int32_t top,
                                                              const SelectColumnsObject* columns) {
  ArchiveBackend* backend = backend_.get();
  return std::make_unique<SQLHelperObject>(
      [backend](const std::string& name) { return backend->QuoteIdentifier(name); }, GetTabCompleteName(table),
      distinct, top, columns ? columns->items() : std::vector<std::string>());
}

std::unique_ptr<SelectColumnsObject> clsBtrv::SQLHelperSelectColumns_GetObject() {
  ArchiveBackend* backend = backend_.get();
  return std::make_unique<SelectColumnsObject>(
      [backend](const std::string& name) { return backend->QuoteIdentifier(name); });
}

// The quoted name of the table's view, or an empty string when no described file contains the
// table.
std::string clsBtrv::GetTabCompleteName(int16_t table) const {
  for (const auto& file : files_) {
    for (int16_t number : file.second.tables) {
      if (number == table) return backend_->QuoteIdentifier(TableViewName(table));
    }
  }
  return "";
}

// Runs on the main archive's backend and reports failures in sql_error_, with null as the result.
// The table number is not used; the query names its own tables.
std::unique_ptr<RecordSet> clsBtrv::SQLHelper_GetQueryRecorset(int16_t /*table*/, const SqlQuery& query) {
  sql_error_.clear();
  if (query.empty()) {
    sql_error_ = "empty query";
    return nullptr;
  }
  // Every described file gets its table and views first, so a query may name any of them.
  for (const auto& file : files_) {
    // Temporary files and the files of another procedure's database have no views here.
    if (ensured_[file.first] || file.second.scope == FileScope::kTemporary || !file.second.database.empty()) continue;
    // A throwaway argument: Open with `create` set does not fill it.
    std::string block;
    if (Open(file.first, true, block) != kStatusOk) {
      sql_error_ = error_;
      return nullptr;
    }
  }
  auto rows = std::make_unique<RecordSet>();
  if (backend_->Query(query, rows.get()) != BackendCode::kOk) {
    sql_error_ = platform::Utf8ToCp1252(backend_->LastError());
    return nullptr;
  }
  return rows;
}

// Takes the first column of the first row as the count. -1 stands for failure, with the reason in
// sql_error_, so it must be told apart from a count of zero.
int64_t clsBtrv::SQLHelper_GetCountResult(int16_t table, const SqlQuery& query) {
  std::unique_ptr<RecordSet> rows = SQLHelper_GetQueryRecorset(table, query);
  if (!rows) return -1;
  if (rows->RecordCount() == 0 || rows->columns().empty()) {
    sql_error_ = "the count query gave no value";
    return -1;
  }
  rows->MoveFirst();
  return static_cast<int64_t>(SqlNumber(rows->Field(rows->columns().front())));
}

// Gives the archive number that applies to the block's file, and zero for `history`. The outputs
// are left untouched when the block names no open file.
bool clsBtrv::SQLHelper_GetPosBlk(const std::string& pos_blk, int16_t /*table*/, std::string* archive,
                                  int64_t* history) {
  const FileSpec* file_spec = nullptr;
  if (!CursorOf(pos_blk, &file_spec)) return false;
  *archive = Archive(*file_spec);
  *history = 0;
  return true;
}

}  // namespace xfr::archive_db
