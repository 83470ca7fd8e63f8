// Conformance of the keyed store: the behaviour record managers promise to the code above them, one table
// of cases over both engines, a real SQLite file and a PostgreSQL server started for the tests on
// 127.0.0.1 with a throw-away data folder (skipped, with the reason, when the server is not installed).

#include "components/archive_db/btrv.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "support/db_test_support.h"
#include "support/temp_dir.h"

namespace xfr::archive_db {
namespace {

// Records of 20 characters: key 1 = chars 1-4 (text) + 5-7 (case-insensitive), unique; key 2 = chars 8-11,
// duplicates allowed; a name at 12-17 and a 16-bit amount at 18-19 for table 5.
FileSpec SampleFile(int16_t number = 7, FileScope scope = FileScope::kShared) {
  FileSpec file_spec;
  file_spec.number = number;
  file_spec.record_length = 20;
  file_spec.scope = scope;
  file_spec.keys.push_back({{{1, 4, false}, {5, 3, true}}, false});
  file_spec.keys.push_back({{{8, 4, false}}, true});
  file_spec.tables = {5, 6};
  file_spec.fields.push_back({5, "Nome", 1, 11, 6});
  file_spec.fields.push_back({5, "Importo", 6, 17, 2});
  file_spec.fields.push_back({6, "Nome", 1, 11, 6});
  return file_spec;
}

std::string Record(const std::string& k1, const std::string& k2, const std::string& name = "", int16_t amount = 0) {
  std::string record = k1 + k2;
  record.resize(11, ' ');
  std::string padded = name;
  padded.resize(6, ' ');
  record += padded;
  record.push_back(static_cast<char>(amount & 0xff));
  record.push_back(static_cast<char>((amount >> 8) & 0xff));
  record.push_back('\0');
  return record;
}

struct Answer {
  int16_t status = 0;
  std::string data;
  std::string key;
};

// Where a store's database lives: a host path for SQLite, a database name on the test server for PostgreSQL.
struct Target {
  std::string database;
  const ServerLogin* server = nullptr;  // null for SQLite
  std::unique_ptr<ArchiveBackend> NewBackend() const {
    return server ? NewPostgresBackend(*server) : NewSqliteBackend();
  }
};

class Store {
 public:
  explicit Store(const Target& target, const FileSpec& file_spec = SampleFile()) : btrv_(nullptr, target.NewBackend()) {
    btrv_.DatabaseFile = target.database;
    btrv_.Sys_NumArc = "001";
    EXPECT_EQ(btrv_.Initialize("D:\\STUDIO\\", "740", "TCO"), 0) << btrv_.TextERRORSQL();
    EXPECT_EQ(btrv_.DefineFile(file_spec), "");
    std::string blanks(kPositionBlockLength, ' ');
    EXPECT_EQ(btrv_.MyBtrCall_CreateExt(file_spec.number, -1, blanks), 0) << btrv_.TextERRORSQL();
    block_.assign(kPositionBlockLength, ' ');
    EXPECT_EQ(btrv_.MyBtrCall_OpenExt(file_spec.number, 0, block_), 0) << btrv_.TextERRORSQL();
  }

  Answer Call(int16_t op, const std::string& key_in = "", int16_t key_number = 0, std::string data = "",
              int16_t table = 5) {
    Answer answer;
    btrv_.ILIN = table;
    int data_len = static_cast<int>(data.size());
    std::string key = key_in;
    int key_len = static_cast<int>(key.size());
    answer.status = btrv_.MyBtrCall(op, block_, data, data_len, key, key_len, key_number);
    answer.data = data.substr(0, static_cast<size_t>(std::max(0, data_len)));
    answer.key = key;
    return answer;
  }
  int16_t Insert(const std::string& record, int16_t table = 5) { return Call(2, "", 0, record, table).status; }
  // The first 4 characters of key 1 of the record a read gives (or the status when it fails).
  std::string Walk(int16_t op, const std::string& key = "", int16_t key_number = 0) {
    Answer answer = Call(op, key, key_number, std::string(20, '\0'));
    return answer.status == 0 ? answer.data.substr(0, 7) : "status " + std::to_string(answer.status);
  }
  std::string Position() const { return block_.substr(kPositionBlockLength - 4); }

  clsBtrv& btrv() { return btrv_; }
  std::string& block() { return block_; }

 private:
  clsBtrv btrv_;
  std::string block_;
};

struct Engine {
  const char* name;
  bool server;
};

// The test server of the PostgreSQL cases, started once per test program; its databases are made per case.
struct SharedServer {
  testing::PostgresServer server;
  std::string problem;
  ServerLogin login;
  SharedServer() {
    problem = server.Start("xfr_conformance", "xfr_test", "conformance pw");
    login = {"127.0.0.1", server.port(), "xfr_test", "conformance pw", "a740_2022"};
  }
  // Stopped, and its folder removed, when the program ends.
  static SharedServer& Get() {
    static SharedServer shared;
    return shared;
  }
};

class KeyedStoreTest : public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override {
    if (!GetParam().server) return;
    SharedServer& shared = SharedServer::Get();
    if (shared.problem.rfind("skip:", 0) == 0) GTEST_SKIP() << shared.problem;
    ASSERT_EQ(shared.problem, "");
  }
  void Fill(Store& store) {
    // Inserted out of order; key 2 has duplicates "BBBB" x3 (inserted in the order B1, B2, B3).
    ASSERT_EQ(store.Insert(Record("0003ABC", "BBBB", "b2")), 0);
    ASSERT_EQ(store.Insert(Record("0001ABC", "AAAA", "a")), 0);
    ASSERT_EQ(store.Insert(Record("0005ABC", "BBBB", "b3")), 0);
    ASSERT_EQ(store.Insert(Record("0002ABC", "BBBB", "b1"), 6), 0);
    ASSERT_EQ(store.Insert(Record("0004ABC", "CCCC", "c")), 0);
  }
  bool server() const { return GetParam().server; }
  // A new database per call: a file in the case's folder, or a database on the server.
  Target NewTarget() {
    ++databases_;
    if (!server()) return {dir_ / ("cbstudio" + std::to_string(databases_) + ".sqlite"), nullptr};
    static int made = 0;  // one server per test program: every case of the program gets its own names
    return {"case_" + std::to_string(++made), &SharedServer::Get().login};
  }
  // The case's database, the same on every call.
  const Target& Path() {
    if (!target_) target_ = std::make_unique<Target>(NewTarget());
    return *target_;
  }
  // Rows of a query run by a fresh connection, as an SQL client reads them: "|" between values, ";" after
  // each row, integers as "i:n", reals as "r:x", null as NULL.
  std::string Sql(const Target& target, const std::string& text) {
    std::unique_ptr<ArchiveBackend> backend = target.NewBackend();
    EXPECT_EQ(backend->Open(target.database, false), BackendCode::kOk) << backend->LastError();
    RecordSet rows;
    EXPECT_EQ(backend->Query({text, {}}, &rows), BackendCode::kOk) << backend->LastError();
    std::string out;
    for (rows.MoveFirst(); !rows.Eof(); rows.MoveNext()) {
      for (size_t c = 0; c < rows.columns().size(); ++c) {
        const SqlValue& value = rows.Field(rows.columns()[c]);
        out += c ? "|" : "";
        if (IsNull(value)) {
          out += "NULL";
        } else if (std::holds_alternative<int64_t>(value)) {
          out += "i:" + SqlText(value);
        } else if (std::holds_alternative<double>(value)) {
          out += "r:" + SqlText(value);
        } else {
          out += SqlText(value);
        }
      }
      out += ";";
    }
    return out;
  }
  // The bytes a text column holds, as SQL sees them.
  std::string StoredBytes(const std::string& column) const {
    return server() ? "convert_to(" + column + ", 'UTF8')" : "CAST(" + column + " AS BLOB)";
  }
  testing::TempDir dir_;
  int databases_ = 0;
  std::unique_ptr<Target> target_;
};

TEST_P(KeyedStoreTest, KeyedReadsFindTheRightNeighbour) {
  Store store(Path());
  Fill(store);
  struct Case {
    int16_t op;
    std::string key;
    std::string expected;
  } cases[] = {
      {5, "0003ABC", "0003ABC"},  {5, "0003ABD", "status 4"},  {5, "0003abc", "0003ABC"}, {9, "0003ABB", "0003ABC"},
      {9, "0003ABC", "0003ABC"},  {9, "0006", "status 9"},     {8, "0003ABC", "0004ABC"}, {8, "0005ABC", "status 9"},
      {10, "0003ABC", "0002ABC"}, {10, "0001ABC", "status 9"}, {10, "9999", "0005ABC"},   {11, "0003ABC", "0003ABC"},
      {11, "0003ABB", "0002ABC"}, {11, "0000", "status 9"},    {12, "", "0001ABC"},       {13, "", "0005ABC"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(store.Walk(c.op, c.key), c.expected) << "op " << c.op << " key " << c.key;
  }
}

TEST_P(KeyedStoreTest, ShortKeysArePaddedWithNulsAndKeyOnlyReadsLeaveDataAlone) {
  Store store(Path());
  Fill(store);
  // "0003" padded with NULs sorts before "0003ABC": greater-or-equal finds it, equal does not.
  EXPECT_EQ(store.Walk(5, "0003"), "status 4");
  EXPECT_EQ(store.Walk(9, "0003"), "0003ABC");
  Answer answer = store.Call(55, "0004ABC", 0, "untouched");
  EXPECT_EQ(answer.status, 0);
  EXPECT_EQ(answer.data, "untouched");
  EXPECT_EQ(answer.key, "0004ABC");
  // A failed read leaves the data as sent.
  answer = store.Call(5, "0009ABC", 0, std::string(20, '\0'));
  EXPECT_EQ(answer.status, 4);
  EXPECT_EQ(answer.data, std::string(20, '\0'));
}

TEST_P(KeyedStoreTest, NextAndPreviousFollowKeyThenPositionAcrossDuplicatesAndTables) {
  Store store(Path());
  Fill(store);
  // Key 2: AAAA, then the three BBBB in insertion order (0003 table 5, 0005 table 5, 0002 table 6), CCCC.
  EXPECT_EQ(store.Walk(12, "", 1), "0001ABC");
  std::vector<std::string> forward;
  for (int i = 0; i < 5; ++i) forward.push_back(store.Walk(6, "", 1));
  EXPECT_EQ(forward, (std::vector<std::string>{"0003ABC", "0005ABC", "0002ABC", "0004ABC", "status 9"}));
  // After end of file the current record is still the last one read.
  EXPECT_EQ(store.Walk(7, "", 1), "0002ABC");
  EXPECT_EQ(store.Walk(7, "", 1), "0005ABC");
  EXPECT_EQ(store.Walk(7, "", 1), "0003ABC");
  EXPECT_EQ(store.Walk(7, "", 1), "0001ABC");
  EXPECT_EQ(store.Walk(7, "", 1), "status 9");
  // Equal on a duplicate key gives the first of them.
  EXPECT_EQ(store.Walk(5, "BBBB", 1), "0003ABC");
  // Next on key 1 from a record reached by key 2 goes on in key-1 order.
  EXPECT_EQ(store.Walk(6, "", 0), "0004ABC");
}

TEST_P(KeyedStoreTest, NextWithoutCurrentRecordAndUnknownKeyAreRefused) {
  Store store(Path());
  Fill(store);
  // An insert makes the new record current; a handle just opened has no current record.
  EXPECT_EQ(store.Walk(6), "0005ABC");
  Store fresh(Path());
  EXPECT_EQ(fresh.Walk(6), "status 8");
  EXPECT_EQ(store.Walk(5, "0001ABC", 2), "status 6");
  std::string closed(kPositionBlockLength, ' ');
  std::string data, key;
  int data_len = 0, key_len = 0;
  int16_t op = 12, key_number = 0;
  EXPECT_EQ(store.btrv().MyBtrCall(op, closed, data, data_len, key, key_len, key_number), kStatusFileNotOpen);
  op = 99;
  EXPECT_EQ(store.btrv().MyBtrCall(op, closed, data, data_len, key, key_len, key_number), 0);
}

TEST_P(KeyedStoreTest, DuplicateKeysAreRefusedOnInsertAndUpdate) {
  Store store(Path());
  Fill(store);
  // Case-insensitive segment: "0003abc" is the key of "0003ABC".
  EXPECT_EQ(store.Insert(Record("0003abc", "ZZZZ")), kStatusDuplicateKey);
  EXPECT_EQ(store.Insert(Record("0006ABC", "BBBB")), 0);  // key 2 admits duplicates
  EXPECT_EQ(store.Walk(5, "0004ABC"), "0004ABC");
  EXPECT_EQ(store.Call(3, "", 0, Record("0005ABC", "CCCC")).status, kStatusDuplicateKey);
  // The refused update changed nothing.
  EXPECT_EQ(store.Walk(5, "0004ABC"), "0004ABC");
}

TEST_P(KeyedStoreTest, UpdateChangingTheKeyMovesTheRecordButKeepsItsPosition) {
  Store store(Path());
  Fill(store);
  EXPECT_EQ(store.Walk(5, "0002ABC"), "0002ABC");
  std::string position = store.Position();
  Answer updated = store.Call(3, "", 0, Record("0009ABC", "BBBB", "moved"));
  ASSERT_EQ(updated.status, 0) << store.btrv().TextERRORSQL();
  EXPECT_EQ(updated.key, "0009ABC");
  EXPECT_EQ(store.Position(), position);
  EXPECT_EQ(store.Walk(5, "0002ABC"), "status 4");
  EXPECT_EQ(store.Walk(13), "0009ABC");
  // Direct read by the old position gives the moved record.
  std::string data = position + std::string(16, '\0');
  Answer direct = store.Call(23, "", 0, data);
  ASSERT_EQ(direct.status, 0);
  EXPECT_EQ(direct.data.substr(0, 7), "0009ABC");
  EXPECT_EQ(direct.key, "0009ABC");
  // Walking on from the direct read follows key order.
  EXPECT_EQ(store.Walk(7), "0005ABC");
}

TEST_P(KeyedStoreTest, DeleteAndWalkOn) {
  Store store(Path());
  Fill(store);
  EXPECT_EQ(store.Walk(5, "0003ABC"), "0003ABC");
  EXPECT_EQ(store.Call(4).status, 0);
  EXPECT_EQ(store.Call(4).status, kStatusInvalidPositioning);
  EXPECT_EQ(store.Call(3, "", 0, Record("0003ABC", "XXXX")).status, kStatusInvalidPositioning);
  EXPECT_EQ(store.Walk(6), "0004ABC");
  EXPECT_EQ(store.Walk(5, "0003ABC"), "status 4");
  EXPECT_EQ(store.Walk(5, "0004ABC"), "0004ABC");
  EXPECT_EQ(store.Call(4).status, 0);
  EXPECT_EQ(store.Walk(7), "0002ABC");
}

TEST_P(KeyedStoreTest, PositionsAreStableAcrossReopenAndNeverReused) {
  std::string first, last;
  {
    Store store(Path());
    Fill(store);
    store.Walk(5, "0001ABC");
    first = store.Position();
    store.Walk(13);
    last = store.Position();
    ASSERT_EQ(store.Call(4).status, 0);  // delete the highest position
    ASSERT_EQ(store.Insert(Record("0007ABC", "DDDD")), 0);
    EXPECT_NE(store.Position(), last);
  }
  Store again(Path());
  Answer direct = again.Call(23, "", 0, first + std::string(16, '\0'));
  ASSERT_EQ(direct.status, 0);
  EXPECT_EQ(direct.data.substr(0, 7), "0001ABC");
  EXPECT_EQ(again.Call(23, "", 0, last + std::string(16, '\0')).status, kStatusInvalidRecordAddress);
  Answer position = again.Call(22);
  EXPECT_EQ(position.status, 0);
  EXPECT_EQ(position.data, first);
}

TEST_P(KeyedStoreTest, ArchiveFilesShowOnlyTheCurrentArchive) {
  Store store(Path(), SampleFile(8, FileScope::kArchive));
  ASSERT_EQ(store.Insert(Record("0001ABC", "AAAA")), 0);
  store.btrv().Sys_NumArc = "002";
  EXPECT_EQ(store.Walk(12), "status 9");
  // The same key in another archive is no duplicate.
  ASSERT_EQ(store.Insert(Record("0001ABC", "BBBB")), 0);
  EXPECT_EQ(store.Call(5, "0001ABC", 0, std::string(20, '\0')).data.substr(7, 4), "BBBB");
  store.btrv().Sys_NumArc = "001";
  EXPECT_EQ(store.Call(5, "0001ABC", 0, std::string(20, '\0')).data.substr(7, 4), "AAAA");
}

TEST_P(KeyedStoreTest, RollbackUndoesAndOtherConnectionsSeeOnlyCommittedRecords) {
  Store writer(Path());
  Store reader(Path());
  ASSERT_EQ(writer.btrv().BeginTransaction(), 0);
  ASSERT_EQ(writer.Insert(Record("0001ABC", "AAAA")), 0);
  EXPECT_EQ(reader.Walk(12), "status 9");
  ASSERT_EQ(writer.btrv().RollbackTransaction(), 0);
  EXPECT_EQ(writer.Walk(12), "status 9");
  EXPECT_EQ(writer.btrv().CommitTransaction(), kStatusNoTransaction);

  ASSERT_EQ(writer.btrv().BeginTransaction(), 0);
  EXPECT_EQ(writer.btrv().BeginTransaction(), kStatusTransactionActive);
  ASSERT_EQ(writer.Insert(Record("0002ABC", "AAAA")), 0);
  // A second writer of the same key waits for the first and then gives up with "file locked".
  reader.btrv().backend().SetBusyTimeout(50);
  EXPECT_EQ(reader.Insert(Record("0002ABC", "AAAA")), kStatusFileLocked);
  ASSERT_EQ(writer.btrv().CommitTransaction(), 0);
  EXPECT_EQ(reader.Walk(12), "0002ABC");
  EXPECT_EQ(reader.Insert(Record("0002ABC", "AAAA")), kStatusDuplicateKey);
  EXPECT_EQ(reader.Insert(Record("0003ABC", "AAAA")), 0);
}

// The read-check-write of an update holds against another writer: the second one waits (85 past its
// limit), and once the first has committed its copy is stale (80), never silently overwriting.
TEST_P(KeyedStoreTest, TwoWritersOfOneRecordNeverLoseAnUpdate) {
  Store mine(Path());
  Store theirs(Path());
  ASSERT_EQ(mine.Insert(Record("0001ABC", "AAAA", "first")), 0);
  ASSERT_EQ(theirs.Walk(5, "0001ABC"), "0001ABC");
  ASSERT_EQ(mine.btrv().BeginTransaction(), 0);
  ASSERT_EQ(mine.Call(3, "", 0, Record("0001ABC", "AAAA", "mine")).status, 0);
  theirs.btrv().backend().SetBusyTimeout(50);
  // SQLite holds the second unit off at its start, the server at the row it would change.
  const int16_t begun = theirs.btrv().BeginTransaction();
  const int16_t held_off = begun == 0 ? theirs.Call(3, "", 0, Record("0001ABC", "AAAA", "theirs")).status : begun;
  EXPECT_EQ(held_off, kStatusFileLocked);
  if (begun == 0) (void)theirs.btrv().RollbackTransaction();
  ASSERT_EQ(mine.btrv().CommitTransaction(), 0);
  ASSERT_EQ(theirs.btrv().BeginTransaction(), 0);
  EXPECT_EQ(theirs.Call(3, "", 0, Record("0001ABC", "AAAA", "theirs")).status, kStatusConflict);
  (void)theirs.btrv().RollbackTransaction();
  EXPECT_EQ(theirs.Call(5, "0001ABC", 0, std::string(20, '\0')).data.substr(11, 6), "mine  ");
}

// A transaction whose statement failed on the server cannot be committed as if nothing happened.
TEST_P(KeyedStoreTest, AUnitWhoseStatementFailedIsNotReportedCommitted) {
  Store store(Path());
  ASSERT_EQ(store.btrv().BeginTransaction(), 0);
  ASSERT_EQ(store.Insert(Record("0001ABC", "AAAA")), 0);
  int64_t changed = 0;
  EXPECT_NE(store.btrv().backend().Execute(
                {"UPDATE F007 SET Nome = ? WHERE no_such_column = 1", {SqlValue(std::string("x"))}}, &changed),
            BackendCode::kOk);
  int16_t status = store.btrv().CommitTransaction();
  Store other(Path());
  if (server()) {
    EXPECT_NE(status, 0) << "the server rolled the unit back";
    EXPECT_EQ(other.Walk(12), "status 9");
  } else {
    EXPECT_EQ(status, 0) << "SQLite undoes the failed statement only";
    EXPECT_EQ(other.Walk(12), "0001ABC");
  }
}

// A trial's units see what the units before them kept and nothing of those undone; another connection sees
// none of it, and the end of the trial undoes it all. Once it is over no unit may begin inside it.
TEST_P(KeyedStoreTest, ATrialsUnitsSeeTheKeptOnesAndNothingOfItStays) {
  Store trial(Path());
  Store other(Path());
  ASSERT_EQ(other.Insert(Record("0001ABC", "AAAA", "before")), 0);
  EXPECT_NE(trial.btrv().BeginTransactionInTrial(), 0) << "no trial is open";
  ASSERT_EQ(trial.btrv().BeginTrial(), 0) << trial.btrv().TextERRORSQL();
  struct Unit {
    const char* key;
    const char* name;
    bool kept;
  };
  for (const Unit& unit :
       {Unit{"0002ABC", "two", true}, Unit{"0003ABC", "three", false}, Unit{"0004ABC", "four", true}}) {
    SCOPED_TRACE(unit.key);
    ASSERT_EQ(trial.btrv().BeginTransactionInTrial(), 0) << trial.btrv().TextERRORSQL();
    ASSERT_EQ(trial.Insert(Record(unit.key, "BBBB")), 0);
    ASSERT_EQ(trial.Walk(5, "0001ABC"), "0001ABC");
    ASSERT_EQ(trial.Call(3, "", 0, Record("0001ABC", "AAAA", unit.name)).status, 0);
    ASSERT_EQ(unit.kept ? trial.btrv().CommitTransaction() : trial.btrv().RollbackTransaction(), 0)
        << trial.btrv().TextERRORSQL();
  }
  EXPECT_EQ(trial.Walk(12), "0001ABC");
  EXPECT_EQ(trial.Walk(6), "0002ABC");
  EXPECT_EQ(trial.Walk(6), "0004ABC");
  EXPECT_EQ(trial.Walk(6), "status 9");
  EXPECT_EQ(trial.Call(5, "0001ABC", 0, std::string(20, '\0')).data.substr(11, 6), "four  ");
  EXPECT_EQ(other.Walk(12), "0001ABC");
  EXPECT_EQ(other.Walk(6), "status 9");

  trial.btrv().EndTrial();
  EXPECT_NE(trial.btrv().BeginTransactionInTrial(), 0) << "the trial is over";
  for (Store* store : {&trial, &other}) {
    EXPECT_EQ(store->Walk(12), "0001ABC");
    EXPECT_EQ(store->Walk(6), "status 9");
    EXPECT_EQ(store->Call(5, "0001ABC", 0, std::string(20, '\0')).data.substr(11, 6), "before");
  }
  EXPECT_EQ(other.Insert(Record("0002ABC", "BBBB")), 0) << "the trial's keys are free again";
}

// A unit of a trial whose statement failed is undone alone on the server, as a unit outside one is, and the
// trial goes on; a failure outside a unit spoils the server's trial for good, and every later unit is
// refused rather than run outside it. SQLite undoes the failed statement only.
TEST_P(KeyedStoreTest, ATrialOutlivesAFailedUnitAndRefusesUnitsOnceSpoilt) {
  Store trial(Path());
  ASSERT_EQ(trial.btrv().BeginTrial(), 0) << trial.btrv().TextERRORSQL();
  const SqlQuery failing{"UPDATE F007 SET Nome = ? WHERE no_such_column = 1", {SqlValue(std::string("x"))}};
  int64_t changed = 0;
  ASSERT_EQ(trial.btrv().BeginTransactionInTrial(), 0);
  ASSERT_EQ(trial.Insert(Record("0001ABC", "AAAA")), 0);
  EXPECT_NE(trial.btrv().backend().Execute(failing, &changed), BackendCode::kOk);
  const int16_t committed = trial.btrv().CommitTransaction();
  EXPECT_EQ(committed != 0, server());
  EXPECT_EQ(trial.Walk(12), server() ? "status 9" : "0001ABC");

  ASSERT_EQ(trial.btrv().BeginTransactionInTrial(), 0) << trial.btrv().TextERRORSQL();
  ASSERT_EQ(trial.Insert(Record("0002ABC", "AAAA")), 0);
  ASSERT_EQ(trial.btrv().CommitTransaction(), 0) << trial.btrv().TextERRORSQL();
  EXPECT_NE(trial.btrv().backend().Execute(failing, &changed), BackendCode::kOk);
  const int16_t begun = trial.btrv().BeginTransactionInTrial();
  EXPECT_EQ(begun != 0, server()) << trial.btrv().TextERRORSQL();
  if (begun == 0) {
    EXPECT_EQ(trial.btrv().RollbackTransaction(), 0);
  }
  trial.btrv().EndTrial();
  Store other(Path());
  EXPECT_EQ(other.Walk(12), "status 9");
}

// Reads with a lock bias lock the record for this connection until it is unlocked or closed. On a
// server another workstation gets 84; SQLite's users share one machine and its operation locks, and the
// database takes no record locks.
TEST_P(KeyedStoreTest, RecordLocksOfOneWorkstationKeepAnotherOut) {
  Store mine(Path());
  Store theirs(Path());
  Fill(mine);
  const int16_t held = server() ? kStatusRecordInUse : kStatusOk;
  struct Case {
    const char* what;
    int16_t op;
    int16_t expected;
  } cases[] = {
      {"equal with lock", 405, held},
      {"greater or equal with lock", 409, held},
      {"equal without lock", 5, kStatusOk},
  };
  ASSERT_EQ(mine.Call(405, "0003ABC", 0, std::string(20, '\0')).status, 0);
  ASSERT_EQ(mine.Call(405, "0003ABC", 0, std::string(20, '\0')).status, 0) << "a lock this handle holds is no obstacle";
  for (const Case& c : cases) {
    EXPECT_EQ(theirs.Call(c.op, "0003ABC", 0, std::string(20, '\0')).status, c.expected) << c.what;
  }
  std::string position = mine.Position();
  EXPECT_EQ(theirs.Call(423, "", 0, position + std::string(16, '\0')).status, held) << "direct with lock";
  // Another record is free; the unlock frees the held one.
  EXPECT_EQ(theirs.Call(405, "0004ABC", 0, std::string(20, '\0')).status, 0);
  EXPECT_EQ(mine.Call(27, "0003", -2).status, 0);
  // A release goes without a wait for its answer: it is done once the connection has answered again.
  ASSERT_EQ(mine.Walk(5, "0001ABC"), "0001ABC");
  EXPECT_EQ(theirs.Call(405, "0003ABC", 0, std::string(20, '\0')).status, 0);
  EXPECT_EQ(mine.Call(405, "0004ABC", 0, std::string(20, '\0')).status, held);
  {
    Store gone(Path());
    ASSERT_EQ(gone.Call(405, "0005ABC", 0, std::string(20, '\0')).status, 0);
  }
  // The server frees a closed connection's locks as soon as it has seen the connection end.
  int16_t after_close = -1;
  for (int i = 0; i < 100 && after_close != 0; ++i) {
    if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    after_close = mine.Call(405, "0005ABC", 0, std::string(20, '\0')).status;
  }
  EXPECT_EQ(after_close, 0) << "a closed connection holds nothing";
}

// A record released inside a unit is given back when the unit ends, also when a statement of the unit
// failed and the server runs nothing more of it.
TEST_P(KeyedStoreTest, ARecordReleasedInsideAFailedUnitIsFreeOnceTheUnitEnds) {
  if (!server()) GTEST_SKIP() << "SQLite takes no record locks";
  Store mine(Path());
  Store theirs(Path());
  Fill(mine);
  ASSERT_EQ(theirs.btrv().BeginTransaction(), 0);
  ASSERT_EQ(theirs.Walk(5, "0002ABC"), "0002ABC");
  ASSERT_EQ(theirs.Call(3, "", 0, Record("0002ABC", "BBBB", "theirs"), 6).status, 0);
  mine.btrv().backend().SetBusyTimeout(50);
  ASSERT_EQ(mine.btrv().BeginTransaction(), 0);
  ASSERT_EQ(mine.Call(405, "0003ABC", 0, std::string(20, '\0')).status, 0);
  ASSERT_EQ(mine.Walk(5, "0002ABC"), "0002ABC");
  ASSERT_EQ(mine.Call(3, "", 0, Record("0002ABC", "BBBB", "mine"), 6).status, kStatusFileLocked);
  EXPECT_EQ(mine.Call(27, "0003", -2).status, 0);
  EXPECT_NE(theirs.Call(405, "0003ABC", 0, std::string(20, '\0')).status, 0) << "held until the unit ends";
  ASSERT_EQ(mine.btrv().RollbackTransaction(), 0);
  ASSERT_EQ(theirs.btrv().CommitTransaction(), 0);
  ASSERT_EQ(mine.Walk(5, "0001ABC"), "0001ABC");
  EXPECT_EQ(theirs.Call(405, "0003ABC", 0, std::string(20, '\0')).status, 0) << "given back after the rollback";
}

// A release sent without a wait for its answer still fails visibly: the next call reports it.
TEST_P(KeyedStoreTest, AReleaseOnABrokenConnectionIsReportedByTheNextCall) {
  if (!server()) GTEST_SKIP() << "SQLite takes no record locks";
  Store mine(Path());
  Store theirs(Path());
  Fill(mine);
  ASSERT_EQ(mine.Call(405, "0003ABC", 0, std::string(20, '\0')).status, 0);
  RecordSet rows;
  ASSERT_EQ(mine.btrv().backend().Query({"SELECT pg_backend_pid() AS pid", {}}, &rows), BackendCode::kOk);
  rows.MoveFirst();
  const std::string pid = SqlText(rows.Field("pid"));
  ASSERT_EQ(Sql(Path(), "SELECT pg_terminate_backend(" + pid + ", 5000) AS ended"), "i:1;");
  const int16_t released = mine.Call(27, "0003", -2).status;
  const Answer next = mine.Call(5, "0001ABC", 0, std::string(20, '\0'));
  EXPECT_NE(next.status, 0) << "released with status " << released << ", then read as if nothing had failed";
  EXPECT_NE(mine.btrv().TextERRORSQL(), "");
  EXPECT_EQ(theirs.Call(405, "0003ABC", 0, std::string(20, '\0')).status, 0) << "an ended session holds nothing";
}

TEST_P(KeyedStoreTest, AReadSnapshotSeesOneStateAndEndsAtTheNextChange) {
  Store mine(Path());
  Store theirs(Path());
  ASSERT_EQ(theirs.Insert(Record("0001ABC", "AAAA")), 0);
  mine.btrv().BeginReadSnapshot();
  EXPECT_EQ(mine.Walk(5, "0001ABC"), "0001ABC");
  ASSERT_EQ(theirs.Insert(Record("0002ABC", "AAAA")), 0) << "readers never hold a writer up";
  EXPECT_EQ(mine.Walk(5, "0002ABC"), "status 4") << "the snapshot holds";

  // A unit of work ends the snapshot: it sees what the other committed.
  ASSERT_EQ(mine.btrv().BeginTransaction(), 0);
  EXPECT_EQ(mine.Walk(5, "0002ABC"), "0002ABC");
  ASSERT_EQ(mine.Insert(Record("0003ABC", "AAAA")), 0);
  ASSERT_EQ(mine.btrv().CommitTransaction(), 0);
  mine.btrv().EndReadSnapshot();
  EXPECT_EQ(theirs.Walk(5, "0003ABC"), "0003ABC");

  // So does a change outside a unit, even when the snapshot is older than another writer's commit.
  mine.btrv().BeginReadSnapshot();
  EXPECT_EQ(mine.Walk(5, "0003ABC"), "0003ABC");
  ASSERT_EQ(theirs.Insert(Record("0004ABC", "AAAA")), 0);
  ASSERT_EQ(mine.Insert(Record("0005ABC", "AAAA")), 0) << mine.btrv().TextERRORSQL();
  EXPECT_EQ(theirs.Walk(5, "0005ABC"), "0005ABC");
  EXPECT_EQ(mine.Walk(5, "0004ABC"), "0004ABC");
  mine.btrv().EndReadSnapshot();
  EXPECT_FALSE(mine.btrv().InTransaction());
}

// A process killed inside a unit of work leaves the archive as it was before the unit began.
TEST_P(KeyedStoreTest, AProcessKilledInsideATransactionLeavesNothingBehind) {
  {
    Store store(Path());
    ASSERT_EQ(store.Insert(Record("0001ABC", "AAAA")), 0);
  }
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    Store store(Path());
    store.btrv().BeginTransaction();
    store.Insert(Record("0002ABC", "AAAA"));
    store.Walk(5, "0001ABC");
    store.Call(3, "", 0, Record("0001ABC", "ZZZZ"));
    raise(SIGKILL);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  Store store(Path());
  EXPECT_EQ(store.Walk(5, "0002ABC"), "status 4");
  EXPECT_EQ(store.Call(5, "0001ABC", 0, std::string(20, '\0')).data.substr(7, 4), "AAAA");
  EXPECT_EQ(store.Insert(Record("0002ABC", "AAAA")), 0);
}

TEST_P(KeyedStoreTest, UpdateOfARecordChangedElsewhereIsAConflictUntilReadAgain) {
  Store mine(Path());
  Store theirs(Path());
  ASSERT_EQ(mine.Insert(Record("0001ABC", "AAAA", "mine")), 0);
  std::string position = mine.Position();
  ASSERT_EQ(theirs.Walk(5, "0001ABC"), "0001ABC");
  ASSERT_EQ(theirs.Call(3, "", 0, Record("0001ABC", "AAAA", "theirs")).status, 0);
  EXPECT_EQ(mine.Call(3, "", 0, Record("0001ABC", "AAAA", "again")).status, kStatusConflict);
  ASSERT_EQ(mine.Call(23, "", 0, position + std::string(16, '\0')).status, 0);
  EXPECT_EQ(mine.Call(3, "", 0, Record("0001ABC", "AAAA", "again")).status, 0);
}

// A delete checks the record as the update does: another connection's change since it was read is a
// conflict, outside a unit and inside one, and nothing is deleted.
TEST_P(KeyedStoreTest, DeleteOfARecordChangedElsewhereIsAConflict) {
  Store mine(Path());
  Store theirs(Path());
  ASSERT_EQ(mine.Insert(Record("0001ABC", "AAAA", "mine")), 0);
  ASSERT_EQ(theirs.Walk(5, "0001ABC"), "0001ABC");
  ASSERT_EQ(theirs.Call(3, "", 0, Record("0001ABC", "AAAA", "theirs")).status, 0);
  EXPECT_EQ(mine.Call(4).status, kStatusConflict);
  ASSERT_EQ(mine.btrv().BeginTransaction(), 0);
  EXPECT_EQ(mine.Call(4).status, kStatusConflict);
  ASSERT_EQ(mine.btrv().RollbackTransaction(), 0);
  EXPECT_EQ(theirs.Call(5, "0001ABC", 0, std::string(20, '\0')).data.substr(11, 6), "theirs") << "nothing deleted";
  ASSERT_EQ(mine.Walk(5, "0001ABC"), "0001ABC");
  EXPECT_EQ(mine.Call(4).status, 0);
  EXPECT_EQ(theirs.Walk(5, "0001ABC"), "status 4");
}

// Reads repeated inside a unit may be answered without the database: what the unit changes shows at
// once, by key and by position, and nothing of a rolled-back unit is answered after it.
TEST_P(KeyedStoreTest, ReadsInsideAUnitFollowItsOwnChanges) {
  Store store(Path());
  Fill(store);
  auto name = [&store](int16_t op, const std::string& key) {
    Answer answer = store.Call(op, key, 0, std::string(20, '\0'));
    return answer.status == 0 ? answer.data.substr(11, 6) : "status " + std::to_string(answer.status);
  };
  ASSERT_EQ(store.btrv().BeginTransaction(), 0);
  EXPECT_EQ(name(5, "0003ABC"), "b2    ");
  const std::string position = store.Position();
  ASSERT_EQ(store.Call(3, "", 0, Record("0003ABC", "BBBB", "new")).status, 0);
  EXPECT_EQ(name(5, "0003ABC"), "new   ") << "by key";
  EXPECT_EQ(store.Call(23, "", 0, position + std::string(16, '\0')).data.substr(11, 6), "new   ") << "by position";
  EXPECT_EQ(store.Walk(5, "0006ABC"), "status 4");
  ASSERT_EQ(store.Insert(Record("0006ABC", "DDDD")), 0);
  EXPECT_EQ(store.Walk(5, "0006ABC"), "0006ABC") << "a key not found before the insert";
  ASSERT_EQ(store.Walk(5, "0001ABC"), "0001ABC");
  ASSERT_EQ(store.Call(4).status, 0);
  EXPECT_EQ(store.Walk(5, "0001ABC"), "status 4") << "a deleted record";
  EXPECT_EQ(store.Walk(12), "0002ABC") << "the first record after the delete";
  ASSERT_EQ(store.btrv().RollbackTransaction(), 0);
  EXPECT_EQ(store.Walk(5, "0001ABC"), "0001ABC");
  EXPECT_EQ(store.Walk(5, "0006ABC"), "status 4");
  EXPECT_EQ(name(5, "0003ABC"), "b2    ");
  // The update read again after the rollback goes through.
  ASSERT_EQ(store.btrv().BeginTransaction(), 0);
  ASSERT_EQ(store.Walk(5, "0003ABC"), "0003ABC");
  EXPECT_EQ(store.Call(3, "", 0, Record("0003ABC", "BBBB", "again")).status, 0);
  ASSERT_EQ(store.btrv().CommitTransaction(), 0);
  EXPECT_EQ(name(5, "0003ABC"), "again ");
}

// On a server a unit reads at READ COMMITTED: a read that locks must see what another workstation
// committed since the unit first read the record (a return's lookup read again under its lock), and so
// must the next unit.
TEST_P(KeyedStoreTest, ALockingReadSeesWhatAnotherConnectionCommittedMeanwhile) {
  if (!server()) GTEST_SKIP() << "an SQLite unit keeps every other writer out until it ends";
  Store mine(Path());
  Store theirs(Path());
  Fill(mine);
  auto name = [](Store& store, int16_t op, const std::string& key) {
    Answer answer = store.Call(op, key, 0, std::string(20, '\0'));
    return answer.status == 0 ? answer.data.substr(11, 6) : "status " + std::to_string(answer.status);
  };
  ASSERT_EQ(mine.btrv().BeginTransaction(), 0);
  ASSERT_EQ(name(mine, 5, "0003ABC"), "b2    ");
  ASSERT_EQ(mine.Walk(5, "0007ABC"), "status 4");
  ASSERT_EQ(theirs.Walk(5, "0003ABC"), "0003ABC");
  ASSERT_EQ(theirs.Call(3, "", 0, Record("0003ABC", "BBBB", "theirs")).status, 0);
  ASSERT_EQ(theirs.Insert(Record("0007ABC", "EEEE", "new")), 0);
  EXPECT_EQ(name(mine, 405, "0003ABC"), "theirs");
  EXPECT_EQ(name(mine, 405, "0007ABC"), "new   ") << "a record not there at the first read";
  ASSERT_EQ(mine.btrv().CommitTransaction(), 0);
  mine.btrv().BeginReadSnapshot();
  ASSERT_EQ(name(mine, 5, "0004ABC"), "c     ");
  mine.btrv().EndReadSnapshot();
  ASSERT_EQ(theirs.Walk(5, "0004ABC"), "0004ABC");
  ASSERT_EQ(theirs.Call(3, "", 0, Record("0004ABC", "CCCC", "later")).status, 0);
  ASSERT_EQ(mine.btrv().BeginTransaction(), 0);
  EXPECT_EQ(name(mine, 5, "0004ABC"), "later ") << "a unit after the snapshot";
  ASSERT_EQ(mine.btrv().CommitTransaction(), 0);
}

// A unit's reads from before it locks a record are, after the lock, what another workstation committed
// meanwhile: a record changed, one made, one removed; a change from the record read then names the
// latest version and is no conflict.
TEST_P(KeyedStoreTest, ReadsOfAUnitAfterALockSeeWhatWasCommittedBeforeIt) {
  if (!server()) GTEST_SKIP() << "an SQLite unit keeps every other writer out until it ends";
  Store mine(Path());
  Store theirs(Path());
  Fill(mine);
  auto name = [](Store& store, const std::string& key) {
    Answer answer = store.Call(5, key, 0, std::string(20, '\0'));
    return answer.status == 0 ? answer.data.substr(11, 6) : "status " + std::to_string(answer.status);
  };
  for (bool snapshot_first : {false, true}) {
    SCOPED_TRACE(snapshot_first ? "read in the snapshot before the unit" : "read in the unit");
    const std::string changed = snapshot_first ? "0004ABC" : "0005ABC", made = snapshot_first ? "0007ABC" : "0008ABC";
    const std::string gone = snapshot_first ? "0001ABC" : "0002ABC";
    if (snapshot_first) {
      mine.btrv().BeginReadSnapshot();
    } else {
      ASSERT_EQ(mine.btrv().BeginTransaction(), 0);
    }
    ASSERT_NE(name(mine, changed), "status 4");
    ASSERT_EQ(name(mine, made), "status 4");
    ASSERT_NE(name(mine, gone), "status 4");
    if (snapshot_first) {
      ASSERT_EQ(mine.btrv().BeginTransaction(), 0);
    }
    ASSERT_EQ(theirs.Walk(5, changed), changed);
    ASSERT_EQ(theirs.Call(3, "", 0, Record(changed, "CCCC", "theirs")).status, 0);
    ASSERT_EQ(theirs.Insert(Record(made, "EEEE", "new")), 0);
    ASSERT_EQ(theirs.Walk(5, gone), gone);
    ASSERT_EQ(theirs.Call(4).status, 0);
    ASSERT_EQ(mine.Call(405, "0003ABC", 0, std::string(20, '\0')).status, 0);
    EXPECT_EQ(name(mine, changed), "theirs");
    EXPECT_EQ(name(mine, made), "new   ");
    EXPECT_EQ(name(mine, gone), "status 4");
    ASSERT_EQ(name(mine, changed), "theirs");
    EXPECT_EQ(mine.Call(3, "", 0, Record(changed, "CCCC", "mine")).status, 0) << "the latest version, no conflict";
    ASSERT_EQ(mine.btrv().CommitTransaction(), 0);
    ASSERT_EQ(mine.Call(27, "0003", -2).status, 0);
    EXPECT_EQ(name(theirs, changed), "mine  ");
  }
}

// A unit's first statement may go to the server together with its BEGIN: a refusal or a lock wait past
// its limit is still that statement's status, and a unit whose statement failed is not reported
// committed. A unit that asked nothing commits and rolls back as well.
TEST_P(KeyedStoreTest, TheFirstStatementOfAUnitAnswersForItself) {
  Store mine(Path());
  Store theirs(Path());
  Fill(mine);
  ASSERT_EQ(mine.btrv().BeginTransaction(), 0);
  EXPECT_EQ(mine.Insert(Record("0001ABC", "ZZZZ")), kStatusDuplicateKey);
  EXPECT_EQ(mine.Insert(Record("0008ABC", "ZZZZ")), 0);
  ASSERT_EQ(mine.btrv().CommitTransaction(), 0);
  EXPECT_EQ(theirs.Walk(5, "0008ABC"), "0008ABC");

  ASSERT_EQ(mine.btrv().BeginTransaction(), 0);
  EXPECT_EQ(mine.btrv().CommitTransaction(), 0);
  ASSERT_EQ(mine.btrv().BeginTransaction(), 0);
  EXPECT_EQ(mine.btrv().RollbackTransaction(), 0);
  mine.btrv().BeginReadSnapshot();
  mine.btrv().EndReadSnapshot();
  EXPECT_EQ(mine.Walk(5, "0008ABC"), "0008ABC");

  ASSERT_EQ(mine.Walk(5, "0002ABC"), "0002ABC");
  ASSERT_EQ(theirs.Walk(5, "0002ABC"), "0002ABC");
  ASSERT_EQ(theirs.btrv().BeginTransaction(), 0);
  ASSERT_EQ(theirs.Call(3, "", 0, Record("0002ABC", "BBBB", "theirs"), 6).status, 0);
  mine.btrv().backend().SetBusyTimeout(50);
  // SQLite holds the unit off at its start, the server at the row it would change.
  const int16_t begun = mine.btrv().BeginTransaction();
  if (begun == 0) {
    EXPECT_EQ(mine.Call(3, "", 0, Record("0002ABC", "BBBB", "mine"), 6).status, kStatusFileLocked);
    EXPECT_NE(mine.btrv().CommitTransaction(), 0) << "the unit's statement failed";
  } else {
    EXPECT_EQ(begun, kStatusFileLocked);
  }
  ASSERT_EQ(theirs.btrv().CommitTransaction(), 0);
  ASSERT_EQ(mine.btrv().BeginTransaction(), 0);
  EXPECT_EQ(mine.Call(3, "", 0, Record("0002ABC", "BBBB", "mine"), 6).status, kStatusConflict) << "never a lost update";
  ASSERT_EQ(mine.btrv().RollbackTransaction(), 0);
  EXPECT_EQ(mine.Call(5, "0002ABC", 0, std::string(20, '\0')).data.substr(11, 6), "theirs");
}

// Inside a unit of work an update may set only the columns whose values change; every index must still
// follow the record, whichever columns change.
TEST_P(KeyedStoreTest, UpdatesInsideAUnitKeepEveryIndexAndNamedColumnTrue) {
  struct Case {
    const char* what;
    std::string before, after;
    const char* columns;  // Nome|Importo of the updated record, as an SQL reader sees them
  };
  const Case cases[] = {
      {"nothing but the record", Record("0001ABC", "AAAA", "x", 7), Record("0001ABC", "AAAA", "x", 7), "x|i:7;"},
      {"a named text column", Record("0001ABC", "AAAA", "Citt\xE0", 7), Record("0001ABC", "AAAA", "Citt\xE1", 7),
       "Citt\xE1|i:7;"},
      {"a named column to null", Record("0001ABC", "AAAA", "x", 7), Record("0001ABC", "AAAA", "", 7), "NULL|i:7;"},
      {"a named integer column", Record("0001ABC", "AAAA", "x", 7), Record("0001ABC", "AAAA", "x", -300), "x|i:-300;"},
      {"the duplicates key", Record("0001ABC", "AAAA", "x", 7), Record("0001ABC", "CCCC", "x", 7), "x|i:7;"},
      {"the unique key", Record("0001ABC", "AAAA", "x", 7), Record("0009ABC", "AAAA", "x", 7), "x|i:7;"},
      {"both keys and a column", Record("0001ABC", "AAAA", "x", 7), Record("0009ABC", "CCCC", "y", 8), "y|i:8;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Target target = NewTarget();
    {
      Store store(target);
      ASSERT_EQ(store.Insert(Record("0005ABC", "BBBB", "other", 1)), 0);
      ASSERT_EQ(store.Insert(c.before), 0);
      ASSERT_EQ(store.Walk(5, c.before.substr(0, 7)), c.before.substr(0, 7));
      ASSERT_EQ(store.btrv().BeginTransaction(), 0);
      ASSERT_EQ(store.Call(3, "", 0, c.after).status, 0) << store.btrv().TextERRORSQL();
      ASSERT_EQ(store.btrv().CommitTransaction(), 0);
      EXPECT_EQ(store.Walk(5, c.after.substr(0, 7)), c.after.substr(0, 7));
      EXPECT_EQ(store.Walk(5, c.after.substr(7, 4), 1), c.after.substr(0, 7)) << "found by its second key";
      if (c.before.substr(0, 7) != c.after.substr(0, 7)) {
        EXPECT_EQ(store.Walk(5, c.before.substr(0, 7)), "status 4");
      }
      if (c.before.substr(7, 4) != c.after.substr(7, 4)) {
        EXPECT_EQ(store.Walk(5, c.before.substr(7, 4), 1), "status 4");
      }
    }
    if (!server()) {
      EXPECT_EQ(Sql(target, "PRAGMA integrity_check"), "ok;") << "every index holds the record's present keys";
    }
    EXPECT_EQ(Sql(target, "SELECT Nome, Importo FROM T005 WHERE Sys_Identity = 2"), c.columns);
    EXPECT_EQ(Sql(target, "SELECT count(*) FROM F007 WHERE Nome = 'other'"), "i:1;");
  }
}

// The SQL tables can be read by any SQL client: named columns typed and in UTF-8, one view per table.
TEST_P(KeyedStoreTest, NamedColumnsAndViewsServeSqlReaders) {
  {
    Store store(Path());
    ASSERT_EQ(store.Insert(Record("0001ABC", "AAAA", "Citt\xE0", 300)), 0);
    ASSERT_EQ(store.Insert(Record("0002ABC", "AAAA", "", -5)), 0);
    ASSERT_EQ(store.Insert(Record("0003ABC", "AAAA", "other"), 6), 0);
  }
  if (!server()) {
    EXPECT_EQ(Sql(Path(), "PRAGMA journal_mode"), "wal;");
  }
  EXPECT_EQ(Sql(Path(), "SELECT Nome, Importo FROM T005 ORDER BY Sys_Identity"), "Citt\xE0|i:300;NULL|i:-5;");
  // The text is stored as UTF-8, whatever the record's code page.
  EXPECT_EQ(Sql(Path(), "SELECT " + StoredBytes("Nome") + " AS b FROM T005 WHERE Sys_Identity = 1"), "Citt\xC3\xA0;");
  EXPECT_EQ(Sql(Path(), "SELECT Nome, Importo FROM T006"), "other|NULL;");
  EXPECT_EQ(Sql(Path(), "SELECT count(*) FROM F007"), "i:3;");
  // The record and the keys are bytes, kept as written.
  EXPECT_EQ(Sql(Path(), "SELECT Sys_Key2, Sys_Tab FROM F007 WHERE Sys_Identity = 3"), "AAAA|i:6;");
}

TEST_P(KeyedStoreTest, ANamedFieldDescribedLaterIsAddedAndFilledFromStoredRecords) {
  FileSpec plain = SampleFile();
  plain.fields.clear();
  {
    Store store(Path(), plain);
    ASSERT_EQ(store.Insert(Record("0001ABC", "AAAA", "first", 12)), 0);
  }
  Store store(Path());
  std::unique_ptr<RecordSet> rows = store.btrv().SQLHelper_GetQueryRecorset(5, {"SELECT Nome, Importo FROM T005", {}});
  ASSERT_TRUE(rows) << store.btrv().SQLHelper_LastError();
  ASSERT_EQ(rows->RecordCount(), 1u);
  EXPECT_EQ(SqlText(rows->Field("nome")), "first");
  EXPECT_EQ(SqlNumber(rows->Field("IMPORTO")), 12);
  // Described again without the fields, the file keeps its columns and their values: nothing is dropped.
  store.btrv().Dispose();
  Store narrower(Path(), plain);
  ASSERT_EQ(narrower.Insert(Record("0002ABC", "AAAA", "second", 13)), 0);
  EXPECT_EQ(Sql(Path(), "SELECT Nome, Importo FROM T005 ORDER BY Sys_Identity"), "first|i:12;NULL|NULL;");
}

TEST(KeyedStoreDescriptionTest, BadDescriptionsAndUnmappedDatabaseAreErrors) {
  clsBtrv btrv([](const std::string&) { return std::string(); });
  btrv.DatabaseFile = "Q:\\ARCHIVI\\cbstudio.sqlite";
  EXPECT_NE(btrv.Initialize("", "740", "TCO"), 0);
  EXPECT_NE(btrv.TextERRORSQL().find("Q:\\ARCHIVI"), std::string::npos);
  FileSpec bad = SampleFile();
  bad.fields.push_back({5, "x\"; DROP TABLE F007; --", 1, 0, 2});
  EXPECT_NE(btrv.DefineFile(bad).find("not a usable column name"), std::string::npos);
  bad = SampleFile();
  bad.keys[0].segments[0].length = 0;
  EXPECT_NE(btrv.DefineFile(bad), "");
  std::string block(kPositionBlockLength, ' ');
  EXPECT_EQ(btrv.MyBtrCall_OpenExt(9, 0, block), kStatusIoError);
}

TEST_P(KeyedStoreTest, TemporaryFilesArePrivateAndEmptiedOnRequest) {
  Store mine(Path(), SampleFile(9, FileScope::kTemporary));
  Store theirs(Path(), SampleFile(9, FileScope::kTemporary));
  ASSERT_EQ(mine.Insert(Record("0001ABC", "AAAA")), 0);
  EXPECT_EQ(theirs.Walk(12), "status 9");
  EXPECT_EQ(mine.btrv().KillAllTmp(9, false), 0);
  EXPECT_EQ(mine.Walk(12), "status 9");
}

// A copied row keeps its position, is found by its keys and named columns, and new rows come after it.
TEST_P(KeyedStoreTest, ACopiedRowKeepsItsPositionAndTheNumberingGoesOnAfterIt) {
  Store store(Path(), SampleFile(8, FileScope::kArchive));
  const FileSpec file_spec = SampleFile(8, FileScope::kArchive);
  RowData row;
  row.table = 5;
  row.archive = "001";
  row.record = Record("0007ABC", "GGGG", "copied", 41);
  for (const KeySpec& key : file_spec.keys) row.keys.push_back(ComparableKey(key, KeyFromRecord(key, row.record)));
  row.columns = ColumnValues(file_spec, 5, row.record);
  ASSERT_EQ(store.btrv().backend().InsertAt(file_spec, 100, row), BackendCode::kOk)
      << store.btrv().backend().LastError();
  EXPECT_EQ(store.Walk(5, "GGGG", 1), "0007ABC");
  EXPECT_EQ(PositionValue(store.Position()), 100);
  ASSERT_EQ(store.Insert(Record("0008ABC", "HHHH")), 0);
  EXPECT_GT(PositionValue(store.Position()), 100);
  EXPECT_EQ(Sql(Path(), "SELECT Nome, Importo FROM T005 WHERE Sys_Identity = 100"), "copied|i:41;");
}

// After a failure the engine may roll the whole unit back by itself (a full disk, an I/O error); no write
// that follows may then land outside the unit, one statement at a time.
TEST_P(KeyedStoreTest, NoWriteLandsOnceTheEngineDroppedTheUnit) {
  if (server()) GTEST_SKIP() << "the server never ends a transaction by itself";
  const FileSpec file_spec = SampleFile(8, FileScope::kArchive);
  RowData row;
  row.table = 5;
  row.archive = "001";
  row.record = Record("0009ABC", "ZZZZ", "late");
  for (const KeySpec& key : file_spec.keys) row.keys.push_back(ComparableKey(key, KeyFromRecord(key, row.record)));
  row.columns = ColumnValues(file_spec, 5, row.record);
  const StagedFileRow kept{"D:\\A\\M1.XML.tmp", "D:\\A\\M1.XML", "c1", "ws", 1};
  const StagedFileRow late{"D:\\A\\M2.XML.tmp", "D:\\A\\M2.XML", "c2", "ws", 2};
  struct Case {
    const char* write;
    std::function<BackendCode(ArchiveBackend&, int64_t stored)> run;
  };
  const Case cases[] = {
      {"insert",
       [&](ArchiveBackend& b, int64_t) {
         int64_t id = 0;
         return b.Insert(file_spec, row, &id);
       }},
      {"copy at a position", [&](ArchiveBackend& b, int64_t) { return b.InsertAt(file_spec, 100, row); }},
      {"update", [&](ArchiveBackend& b, int64_t stored) { return b.Update(file_spec, stored, row); }},
      {"delete", [&](ArchiveBackend& b, int64_t stored) { return b.Delete(file_spec, stored); }},
      {"statement",
       [&](ArchiveBackend& b, int64_t) {
         return b.Execute({"DELETE FROM F008", {}}, nullptr);
       }},
      {"journal row", [&](ArchiveBackend& b, int64_t) { return b.RecordStagedFile(late); }},
      {"journal forget", [&](ArchiveBackend& b, int64_t) { return b.ForgetStagedFile(kept.staged); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.write);
    const Target target = NewTarget();
    Store store(target, file_spec);
    ArchiveBackend& backend = store.btrv().backend();
    ASSERT_EQ(store.Insert(Record("0001ABC", "AAAA", "kept")), 0);
    const int64_t stored = PositionValue(store.Position());
    ASSERT_EQ(backend.RecordStagedFile(kept), BackendCode::kOk) << backend.LastError();
    const std::string before =
        Sql(target, "SELECT Sys_Identity, Nome FROM F008") + Sql(target, "SELECT staged FROM Sys_StagedFiles");

    ASSERT_EQ(store.btrv().BeginTransaction(), 0);
    ASSERT_EQ(backend.Execute({"ROLLBACK", {}}, nullptr), BackendCode::kOk) << "the engine ends the unit";
    EXPECT_EQ(c.run(backend, stored), BackendCode::kError);
    EXPECT_NE(backend.LastError().find("the unit of work was rolled back by the database"), std::string::npos)
        << backend.LastError();
    EXPECT_NE(store.btrv().CommitTransaction(), 0);
    EXPECT_EQ(Sql(target, "SELECT Sys_Identity, Nome FROM F008") + Sql(target, "SELECT staged FROM Sys_StagedFiles"),
              before);
  }
}

// The journal of staged files lands with the unit that wrote it, or not at all.
TEST_P(KeyedStoreTest, StagedFilesAreRecordedWithTheirUnit) {
  Store mine(Path());
  Store other(Path());
  ArchiveBackend& backend = mine.btrv().backend();
  StagedFileRow first{"D:\\A\\COLORDATA0001.XML.tmp", "D:\\A\\COLORDATA0001.XML", "c1", "Citt\xE0", 12};
  StagedFileRow second{"D:\\A\\COLORDATA0002.XML.tmp", "D:\\A\\COLORDATA0002.XML", "c2", "ws", 13};
  ASSERT_EQ(mine.btrv().BeginTransaction(), 0);
  ASSERT_EQ(backend.RecordStagedFile(first), BackendCode::kOk) << backend.LastError();
  ASSERT_EQ(mine.btrv().RollbackTransaction(), 0);
  std::vector<StagedFileRow> rows;
  ASSERT_EQ(backend.StagedFiles("", &rows), BackendCode::kOk) << backend.LastError();
  EXPECT_TRUE(rows.empty()) << "a unit rolled back leaves no journal row";

  ASSERT_EQ(mine.btrv().BeginTransaction(), 0);
  ASSERT_EQ(backend.RecordStagedFile(first), BackendCode::kOk) << backend.LastError();
  ASSERT_EQ(backend.RecordStagedFile(second), BackendCode::kOk);
  first.checksum = "c1b";
  ASSERT_EQ(backend.RecordStagedFile(first), BackendCode::kOk) << "a staged name recorded again replaces its row";
  ASSERT_EQ(mine.btrv().CommitTransaction(), 0);
  ASSERT_EQ(other.btrv().backend().StagedFiles(second.target, &rows), BackendCode::kOk);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].staged, second.staged);
  ASSERT_EQ(other.btrv().backend().StagedFiles("", &rows), BackendCode::kOk);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].checksum, "c1b");
  EXPECT_EQ(rows[0].workstation, "Citt\xE0");
  EXPECT_EQ(rows[0].pid, 12);
  ASSERT_EQ(backend.ForgetStagedFile(first.staged), BackendCode::kOk);
  ASSERT_EQ(other.btrv().backend().StagedFiles("", &rows), BackendCode::kOk);
  EXPECT_EQ(rows.size(), 1u);
}

// A journal row goes to the server with the unit's next statement; when it fails there, the unit is not
// reported committed and nothing of it lands.
TEST_P(KeyedStoreTest, AJournalRowThatFailsIsNeverReportedCommitted) {
  if (!server()) GTEST_SKIP() << "the table cannot be taken from under an SQLite connection's statement";
  Store mine(Path());
  Store theirs(Path());
  Fill(mine);
  ArchiveBackend& backend = mine.btrv().backend();
  const StagedFileRow row{"D:\\A\\COLORDATA0001.XML.tmp", "D:\\A\\COLORDATA0001.XML", "c1", "ws", 12};
  ASSERT_EQ(mine.btrv().BeginTransaction(), 0);
  ASSERT_EQ(backend.RecordStagedFile(row), BackendCode::kOk) << backend.LastError();
  ASSERT_EQ(mine.btrv().CommitTransaction(), 0) << mine.btrv().TextERRORSQL();
  Sql(Path(), "DROP TABLE sys_stagedfiles");
  for (bool statement_after : {false, true}) {
    ASSERT_EQ(mine.btrv().BeginTransaction(), 0);
    ASSERT_EQ(mine.Insert(Record("0008ABC", "ZZZZ")), 0) << mine.btrv().TextERRORSQL();
    (void)backend.RecordStagedFile(row);
    if (statement_after) {
      EXPECT_NE(mine.Walk(5, "0001ABC"), "0001ABC") << "a read after the failed row";
    }
    EXPECT_NE(mine.btrv().CommitTransaction(), 0) << (statement_after ? "after a read" : "at once");
    EXPECT_NE(mine.btrv().TextERRORSQL(), "");
    (void)mine.btrv().RollbackTransaction();
    EXPECT_EQ(theirs.Walk(5, "0008ABC"), "status 4") << "the unit's insert is undone";
  }
}

// The layout record: a fresh archive is given one, an archive laid out before it had one is brought up to
// this level with its records kept, a later program of the same level leaves it as it is, and an archive of
// a level above this program's is refused without a byte written.
TEST_P(KeyedStoreTest, TheLayoutRecordUpgradesOlderArchivesAndRefusesNewerOnes) {
  const std::string mine = ProgramVersion();
  auto execute = [&](const std::string& text) {
    std::unique_ptr<ArchiveBackend> backend = Path().NewBackend();
    ASSERT_EQ(backend->Open(Path().database, false), BackendCode::kOk) << backend->LastError();
    int64_t changed = 0;
    ASSERT_EQ(backend->Execute({text, {}}, &changed), BackendCode::kOk) << backend->LastError();
  };
  const std::string row = "SELECT program_version, schema_level FROM sys_layout";
  {
    Store store(Path());
    EXPECT_EQ(store.btrv().layout_check().outcome, LayoutCheck::Outcome::kRecorded);
    Fill(store);
  }
  EXPECT_EQ(Sql(Path(), row), mine + "|i:" + std::to_string(kArchiveLayoutLevel) + ";");

  using Outcome = LayoutCheck::Outcome;
  struct Case {
    const char* what;
    std::string before;   // run on the archive first
    std::string version;  // of the program that opens it
    int16_t status;
    Outcome outcome;
    std::string stored;  // the record afterwards
  } cases[] = {
      {"the same program again", "", mine, 0, Outcome::kCurrent, mine},
      {"a later program of the same level", "", "99.1", 0, Outcome::kCurrent, mine},
      {"an archive laid out before the record", "DROP TABLE sys_layout", mine, 0, Outcome::kUpgraded, mine},
      {"an archive whose record lost its row", "DELETE FROM sys_layout", mine, 0, Outcome::kUpgraded, mine},
      {"an archive of a newer program",
       "UPDATE sys_layout SET program_version = '9.0', schema_level = " + std::to_string(kArchiveLayoutLevel + 1), mine,
       kStatusIoError, Outcome::kNewer, "9.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.before.empty()) execute(c.before);
    clsBtrv btrv(nullptr, Path().NewBackend());
    btrv.DatabaseFile = Path().database;
    btrv.Sys_NumArc = "001";
    btrv.CreateDatabase = false;
    btrv.LayoutProgramVersion = c.version;
    EXPECT_EQ(btrv.Initialize("D:\\STUDIO\\", "740", "TCO"), c.status) << btrv.TextERRORSQL();
    EXPECT_EQ(btrv.layout_check().outcome, c.outcome);
    EXPECT_EQ(btrv.initialized(), c.status == 0);
    const int level = c.outcome == Outcome::kNewer ? kArchiveLayoutLevel + 1 : kArchiveLayoutLevel;
    EXPECT_EQ(Sql(Path(), row), c.stored + "|i:" + std::to_string(level) + ";");
    if (c.outcome == Outcome::kNewer) {
      for (const std::string& named : {std::string("xfrcont 9.0"), "xfrcont " + mine}) {
        EXPECT_NE(btrv.TextERRORSQL().find(named), std::string::npos) << btrv.TextERRORSQL();
      }
    }
    if (c.outcome == Outcome::kUpgraded) {
      const std::string text = UpgradeText(btrv.layout_check(), "cbstudio.sqlite");
      EXPECT_NE(text.find("xfrcont " + mine), std::string::npos) << text;
      EXPECT_NE(text.find("livello 0"), std::string::npos) << text;
    }
    if (c.status != 0) continue;
    // The records the archive held are all there after the check.
    EXPECT_EQ(btrv.DefineFile(SampleFile()), "");
    std::string block(kPositionBlockLength, ' ');
    ASSERT_EQ(btrv.MyBtrCall_OpenExt(7, 0, block), 0) << btrv.TextERRORSQL();
    EXPECT_EQ(Sql(Path(), "SELECT count(*) AS n FROM " + btrv.backend().QuoteIdentifier(FileTableName(7))), "i:5;");
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, KeyedStoreTest,
                         ::testing::Values(Engine{"SQLite", false}, Engine{"PostgreSQL", true}),
                         [](const ::testing::TestParamInfo<Engine>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace xfr::archive_db
