// The record operations against the bare SQLite statements they stand on, on the same archive in one run:
// get-equal, insert, update and get-next. The ratio of each pair is the cost of the layer (position
// blocks, key building, record loading, status handling).

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <string>

#include "support/archive_fixture.h"
#include "environment/text.h"

namespace {

using xfr::archive::testing::ArchiveFixture;

constexpr int kRecords = 2000;
// Fixed, because the library would otherwise pick its own count. Numbering goes on after the
// records already there, so a run inserts returns 2001 to 9000; the two constants together must
// stay below 10000.
constexpr int kInserts = 7000;

// Bytes 0 to 3 are the first key, bytes 4 to 13 the name that gives the second key, and blanks
// fill the rest. Return 100 begins "0100Nome000003", as 100 % 97 is 3; names repeat every 97
// returns, so only the first key is unique.
std::string ReturnRecord(int number) {
  std::string record = xfr::ZeroPad(number, 4) + "Nome" + xfr::ZeroPad(number % 97, 6);
  record.resize(60, ' ');
  return record;
}

// The archive of kRecords returns, and a bare connection to the same database file.
struct Archive {
  Archive() {
    fixture = std::make_unique<ArchiveFixture>();
    fixture->ops->BeginRecordWork();
    for (int n = 1; n <= kRecords; ++n) fixture->Insert(1, ReturnRecord(n));
    fixture->ops->CommitRecordWork();
    std::string path = fixture->t.Drive('D') + "/STUDIO/2022/740-2022/ARCHIVI/cbstudio.sqlite";
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    // This setting belongs to the connection, not to the file, so the bare connection has to make
    // it for itself.
    sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    fixture->areas->SetCurrentTable(1);
  }
  ~Archive() {
    // sqlite3_close refuses while a prepared statement is alive, so a benchmark must finalize what
    // Prepare gave it before its Archive goes out of scope.
    sqlite3_close(db);
    fixture.reset();
  }
  sqlite3_stmt* Prepare(const char* sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) std::abort();
    return statement;
  }
  std::unique_ptr<ArchiveFixture> fixture;
  sqlite3* db = nullptr;
};

// Steps a row statement and copies what the component copies: record and keys.
void ReadRow(sqlite3_stmt* statement, std::string* record, int64_t* id) {
  // Without a row both outputs keep their old values, and BM_GetNext_Sqlite recognizes the end of
  // the table by that. Column pointers are valid only until the next step or reset, hence the
  // copies before the reset.
  if (sqlite3_step(statement) == SQLITE_ROW) {
    *id = sqlite3_column_int64(statement, 0);
    record->assign(static_cast<const char*>(sqlite3_column_blob(statement, 2)),
                   static_cast<size_t>(sqlite3_column_bytes(statement, 2)));
    std::string key(static_cast<const char*>(sqlite3_column_blob(statement, 3)),
                    static_cast<size_t>(sqlite3_column_bytes(statement, 3)));
    benchmark::DoNotOptimize(key);
  }
  sqlite3_reset(statement);
}

void BM_GetEqual_RecordOperations(benchmark::State& state) {
  Archive archive;
  int n = 0;
  for (auto _ : state) {
    // The number goes from 1 to 2000 and round again (n = 1999 gives "2000", n = 2000 gives
    // "0001"), so each lookup asks for a stored key. The position starts empty every time.
    std::string position, key = xfr::ZeroPad(n++ % kRecords + 1, 4), found;
    benchmark::DoNotOptimize(archive.fixture->ops->GetEqual(position, 1, key, found));
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_GetEqual_Sqlite(benchmark::State& state) {
  Archive archive;
  sqlite3_stmt* statement = archive.Prepare(
      "SELECT Sys_Identity, Sys_Tab, Sys_Record, Sys_Key1, Sys_Key2 FROM F001 WHERE Sys_NumArc = ?1 AND "
      "Sys_Key1 = ?2 ORDER BY Sys_Key1, Sys_Identity LIMIT 1");
  int n = 0;
  std::string record;
  int64_t id = 0;
  for (auto _ : state) {
    std::string key = xfr::ZeroPad(n++ % kRecords + 1, 4);
    sqlite3_bind_text(statement, 1, "001", 3, SQLITE_STATIC);
    // Bound as a blob, as BM_Insert_Sqlite stores it: in SQLite a blob never equals a text, even
    // with the same bytes. SQLITE_STATIC makes no copy, so the key has to outlive the step in
    // ReadRow.
    sqlite3_bind_blob(statement, 2, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    ReadRow(statement, &record, &id);
  }
  sqlite3_finalize(statement);
  state.SetItemsProcessed(state.iterations());
}

void BM_GetNext_RecordOperations(benchmark::State& state) {
  Archive archive;
  std::string position, key, found;
  archive.fixture->ops->GetFirst(position, 1, found);
  for (auto _ : state) {
    // A status other than 0 sends the walk back to the first record, so the loop can run for any
    // number of iterations.
    if (archive.fixture->ops->GetNext(position, 1, key, found) != 0) archive.fixture->ops->GetFirst(position, 1, found);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_GetNext_Sqlite(benchmark::State& state) {
  Archive archive;
  sqlite3_stmt* first = archive.Prepare(
      "SELECT Sys_Identity, Sys_Tab, Sys_Record, Sys_Key1, Sys_Key2 FROM F001 WHERE Sys_NumArc = ?1 "
      "ORDER BY Sys_Key1, Sys_Identity LIMIT 1");
  // The pair is compared left to right: a greater key, or the same key with a greater identity.
  // This matches the ORDER BY, so rows sharing a key would be neither skipped nor read twice.
  sqlite3_stmt* next = archive.Prepare(
      "SELECT Sys_Identity, Sys_Tab, Sys_Record, Sys_Key1, Sys_Key2 FROM F001 WHERE Sys_NumArc = ?1 AND "
      "(Sys_Key1, Sys_Identity) > (?2, ?3) ORDER BY Sys_Key1, Sys_Identity LIMIT 1");
  std::string record, key;
  int64_t id = 0;
  sqlite3_bind_text(first, 1, "001", 3, SQLITE_STATIC);
  ReadRow(first, &record, &id);
  key = record.substr(0, 4);
  for (auto _ : state) {
    int64_t before = id;
    sqlite3_bind_text(next, 1, "001", 3, SQLITE_STATIC);
    sqlite3_bind_blob(next, 2, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    sqlite3_bind_int64(next, 3, id);
    ReadRow(next, &record, &id);
    // An unchanged id means that no row follows, and the walk restarts. The key is taken only
    // after this, so that it belongs to the same row as the id: after "2000" comes "0001" with the
    // first row's id.
    if (id == before) ReadRow(first, &record, &id);
    key = record.substr(0, 4);
  }
  sqlite3_finalize(first);
  sqlite3_finalize(next);
  state.SetItemsProcessed(state.iterations());
}

void BM_Insert_RecordOperations(benchmark::State& state) {
  Archive archive;
  int n = kRecords + 1;
  for (auto _ : state) {
    std::string record = ReturnRecord(n++);
    benchmark::DoNotOptimize(archive.fixture->Insert(1, record));
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_Insert_Sqlite(benchmark::State& state) {
  Archive archive;
  sqlite3_stmt* statement = archive.Prepare(
      "INSERT INTO F001 (Sys_Tab, Sys_Record, Sys_NumArc, Sys_Key1, Sys_Key2, KeyDic, KeyCodFis, TipoDich) "
      "VALUES (1, ?1, '001', ?2, ?3, ?4, ?5, ?6)");
  int n = kRecords + 1;
  for (auto _ : state) {
    std::string record = ReturnRecord(n++);
    std::string key1 = record.substr(0, 4), key2 = record.substr(4, 10);
    // The second key is in upper case while KeyCodFis keeps the name as written: "NOME000003"
    // beside "Nome000003". The cast matters because toupper is undefined for negative char values.
    for (char& c : key2) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string name = record.substr(4, 10);
    int16_t type;
    std::memcpy(&type, record.data() + 14, 2);
    sqlite3_bind_blob(statement, 1, record.data(), static_cast<int>(record.size()), SQLITE_STATIC);
    sqlite3_bind_blob(statement, 2, key1.data(), 4, SQLITE_STATIC);
    sqlite3_bind_blob(statement, 3, key2.data(), 10, SQLITE_STATIC);
    sqlite3_bind_text(statement, 4, key1.data(), 4, SQLITE_STATIC);
    sqlite3_bind_text(statement, 5, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
    sqlite3_bind_int(statement, 6, type);
    // No BEGIN was issued on this connection, so each step is a transaction of its own and its
    // commit is part of the time.
    sqlite3_step(statement);
    sqlite3_reset(statement);
  }
  sqlite3_finalize(statement);
  state.SetItemsProcessed(state.iterations());
}

void BM_Update_RecordOperations(benchmark::State& state) {
  Archive archive;
  xfr::archive::RecordOperations& ops = *archive.fixture->ops;
  std::string position, key = "0500", found;
  ops.GetEqual(position, 1, key, found);
  int n = 0;
  for (auto _ : state) {
    std::string record = ReturnRecord(500);
    // Byte 20 lies behind both keys: the keys stay the same while the content changes on every
    // pass, from A to Z and round again, so no update repeats what the row holds.
    record[20] = static_cast<char>('A' + n++ % 26);
    archive.fixture->areas->LoadRecord(1, record);
    benchmark::DoNotOptimize(ops.UpdateRecord(position, 1, found));
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_Update_Sqlite(benchmark::State& state) {
  Archive archive;
  // Identity 500 is taken for return 500, which relies on the constructor inserting the returns in
  // number order from 1.
  sqlite3_stmt* statement = archive.Prepare(
      "UPDATE F001 SET Sys_Tab = 1, Sys_Record = ?1, Sys_Key1 = ?2, Sys_Key2 = ?3, KeyDic = ?4, KeyCodFis = ?5, "
      "TipoDich = ?6 WHERE Sys_Identity = 500");
  int n = 0;
  for (auto _ : state) {
    std::string record = ReturnRecord(500);
    record[20] = static_cast<char>('A' + n++ % 26);
    std::string key1 = record.substr(0, 4), key2 = record.substr(4, 10);
    for (char& c : key2) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string name = record.substr(4, 10);
    sqlite3_bind_blob(statement, 1, record.data(), static_cast<int>(record.size()), SQLITE_STATIC);
    sqlite3_bind_blob(statement, 2, key1.data(), 4, SQLITE_STATIC);
    sqlite3_bind_blob(statement, 3, key2.data(), 10, SQLITE_STATIC);
    sqlite3_bind_text(statement, 4, key1.data(), 4, SQLITE_STATIC);
    sqlite3_bind_text(statement, 5, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
    sqlite3_bind_int(statement, 6, 0);
    sqlite3_step(statement);
    sqlite3_reset(statement);
  }
  sqlite3_finalize(statement);
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_GetEqual_RecordOperations);
BENCHMARK(BM_GetEqual_Sqlite);
// Keys have 4 digits: the inserts stop before they run out.
BENCHMARK(BM_Insert_RecordOperations)->Iterations(kInserts);
// The same count as its pair, so both tables grow from 2000 to 9000 rows and the ratio compares
// like with like. Reads and updates go round over existing records and need no fixed count.
BENCHMARK(BM_Insert_Sqlite)->Iterations(kInserts);
BENCHMARK(BM_Update_RecordOperations);
BENCHMARK(BM_Update_Sqlite);
BENCHMARK(BM_GetNext_RecordOperations);
BENCHMARK(BM_GetNext_Sqlite);

}  // namespace

BENCHMARK_MAIN();
