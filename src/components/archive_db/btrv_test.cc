// Conformance of the keyed store over real SQLite files: the behaviour record managers promise to the
// code above them.

#include "components/archive_db/btrv.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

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

class Store {
 public:
  explicit Store(const std::string& path, const FileSpec& file_spec = SampleFile()) : btrv_(nullptr) {
    btrv_.DatabaseFile = path;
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

class KeyedStoreTest : public ::testing::Test {
 protected:
  void Fill(Store& store) {
    // Inserted out of order; key 2 has duplicates "BBBB" x3 (inserted in the order B1, B2, B3).
    ASSERT_EQ(store.Insert(Record("0003ABC", "BBBB", "b2")), 0);
    ASSERT_EQ(store.Insert(Record("0001ABC", "AAAA", "a")), 0);
    ASSERT_EQ(store.Insert(Record("0005ABC", "BBBB", "b3")), 0);
    ASSERT_EQ(store.Insert(Record("0002ABC", "BBBB", "b1"), 6), 0);
    ASSERT_EQ(store.Insert(Record("0004ABC", "CCCC", "c")), 0);
  }
  std::string Path() { return dir_ / "cbstudio.sqlite"; }
  testing::TempDir dir_;
};

TEST_F(KeyedStoreTest, KeyedReadsFindTheRightNeighbour) {
  Store store(Path());
  Fill(store);
  struct Case {
    int16_t op;
    std::string key;
    std::string expected;
  } cases[] = {
      {5, "0003ABC", "0003ABC"},       {5, "0003ABD", "status 4"},      {5, "0003abc", "0003ABC"},
      {9, "0003ABB", "0003ABC"},       {9, "0003ABC", "0003ABC"},       {9, "0006", "status 9"},
      {8, "0003ABC", "0004ABC"},       {8, "0005ABC", "status 9"},      {10, "0003ABC", "0002ABC"},
      {10, "0001ABC", "status 9"},     {10, "9999", "0005ABC"},         {11, "0003ABC", "0003ABC"},
      {11, "0003ABB", "0002ABC"},      {11, "0000", "status 9"},        {12, "", "0001ABC"},
      {13, "", "0005ABC"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(store.Walk(c.op, c.key), c.expected) << "op " << c.op << " key " << c.key;
  }
}

TEST_F(KeyedStoreTest, ShortKeysArePaddedWithNulsAndKeyOnlyReadsLeaveDataAlone) {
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

TEST_F(KeyedStoreTest, NextAndPreviousFollowKeyThenPositionAcrossDuplicatesAndTables) {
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

TEST_F(KeyedStoreTest, NextWithoutCurrentRecordAndUnknownKeyAreRefused) {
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

TEST_F(KeyedStoreTest, DuplicateKeysAreRefusedOnInsertAndUpdate) {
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

TEST_F(KeyedStoreTest, UpdateChangingTheKeyMovesTheRecordButKeepsItsPosition) {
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

TEST_F(KeyedStoreTest, DeleteAndWalkOn) {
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

TEST_F(KeyedStoreTest, PositionsAreStableAcrossReopenAndNeverReused) {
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

TEST_F(KeyedStoreTest, ArchiveFilesShowOnlyTheCurrentArchive) {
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

TEST_F(KeyedStoreTest, RollbackUndoesAndOtherConnectionsSeeOnlyCommittedRecords) {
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
  // A second writer waits for the lock and then gives up with "file locked".
  reader.btrv().backend().SetBusyTimeout(50);
  EXPECT_EQ(reader.Insert(Record("0003ABC", "AAAA")), kStatusFileLocked);
  ASSERT_EQ(writer.btrv().CommitTransaction(), 0);
  EXPECT_EQ(reader.Walk(12), "0002ABC");
  EXPECT_EQ(reader.Insert(Record("0003ABC", "AAAA")), 0);
}

TEST_F(KeyedStoreTest, AReadSnapshotSeesOneStateAndEndsAtTheNextChange) {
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
TEST_F(KeyedStoreTest, AProcessKilledInsideATransactionLeavesNothingBehind) {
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

TEST_F(KeyedStoreTest, UpdateOfARecordChangedElsewhereIsAConflictUntilReadAgain) {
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

// Inside a unit of work an update sets only the columns whose values change; every index must still
// follow the record, whichever columns change.
TEST_F(KeyedStoreTest, UpdatesInsideAUnitKeepEveryIndexAndNamedColumnTrue) {
  struct Case {
    const char* what;
    std::string before, after;
    const char* columns;  // Nome|Importo of the updated record, as an SQL reader sees them
  };
  const Case cases[] = {
      {"nothing but the record", Record("0001ABC", "AAAA", "x", 7), Record("0001ABC", "AAAA", "x", 7), "x|7"},
      {"a named text column", Record("0001ABC", "AAAA", "Citt\xE0", 7), Record("0001ABC", "AAAA", "Citt\xE1", 7), "Citt\xC3\xA1|7"},
      {"a named column to null", Record("0001ABC", "AAAA", "x", 7), Record("0001ABC", "AAAA", "", 7), "NULL|7"},
      {"a named integer column", Record("0001ABC", "AAAA", "x", 7), Record("0001ABC", "AAAA", "x", -300), "x|-300"},
      {"the duplicates key", Record("0001ABC", "AAAA", "x", 7), Record("0001ABC", "CCCC", "x", 7), "x|7"},
      {"the unique key", Record("0001ABC", "AAAA", "x", 7), Record("0009ABC", "AAAA", "x", 7), "x|7"},
      {"both keys and a column", Record("0001ABC", "AAAA", "x", 7), Record("0009ABC", "CCCC", "y", 8), "y|8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDir dir;
    const std::string path = dir / "cbstudio.sqlite";
    {
      Store store(path);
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
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    auto text = [&](const std::string& sql) {
      sqlite3_stmt* statement = nullptr;
      EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sql;
      std::string out;
      while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
        for (int col = 0; col < sqlite3_column_count(statement); ++col) {
          const unsigned char* value = sqlite3_column_text(statement, col);
          out += (col ? "|" : "") + (value ? std::string(reinterpret_cast<const char*>(value)) : "NULL");
        }
      }
      sqlite3_finalize(statement);
      return out;
    };
    EXPECT_EQ(text("PRAGMA integrity_check"), "ok") << "every index holds the record's present keys";
    EXPECT_EQ(text("SELECT Nome, Importo FROM T005 WHERE Sys_Identity = 2"), c.columns);
    EXPECT_EQ(text("SELECT count(*) FROM F007 INDEXED BY F007_C_Nome WHERE Nome = 'other'"), "1");
    sqlite3_close(db);
  }
}

// The SQL tables can be read by any SQL client: named columns typed and in UTF-8, one view per table.
TEST_F(KeyedStoreTest, NamedColumnsAndViewsServeSqlReaders) {
  {
    Store store(Path());
    ASSERT_EQ(store.Insert(Record("0001ABC", "AAAA", "Citt\xE0", 300)), 0);
    ASSERT_EQ(store.Insert(Record("0002ABC", "AAAA", "", -5)), 0);
    ASSERT_EQ(store.Insert(Record("0003ABC", "AAAA", "other"), 6), 0);
  }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(Path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  auto text = [&](const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sql;
    std::string out;
    while (sqlite3_step(statement) == SQLITE_ROW) {
      for (int c = 0; c < sqlite3_column_count(statement); ++c) {
        const unsigned char* value = sqlite3_column_text(statement, c);
        out += (c ? "|" : "") + (value ? std::string(reinterpret_cast<const char*>(value)) : "NULL");
      }
      out += ";";
    }
    sqlite3_finalize(statement);
    return out;
  };
  EXPECT_EQ(text("PRAGMA journal_mode"), "wal;");
  EXPECT_EQ(text("SELECT Nome, Importo, typeof(Importo) FROM T005 ORDER BY Sys_Identity"),
            "Città|300|integer;NULL|-5|integer;");
  EXPECT_EQ(text("SELECT Nome, Importo FROM T006"), "other|NULL;");
  EXPECT_EQ(text("SELECT count(*) FROM F007"), "3;");
  sqlite3_close(db);
}

TEST_F(KeyedStoreTest, ANamedFieldDescribedLaterIsAddedAndFilledFromStoredRecords) {
  FileSpec plain = SampleFile();
  plain.fields.clear();
  {
    Store store(Path(), plain);
    ASSERT_EQ(store.Insert(Record("0001ABC", "AAAA", "first", 12)), 0);
  }
  Store store(Path());
  std::unique_ptr<RecordSet> rows =
      store.btrv().SQLHelper_GetQueryRecorset(5, {"SELECT Nome, Importo FROM T005", {}});
  ASSERT_TRUE(rows) << store.btrv().SQLHelper_LastError();
  ASSERT_EQ(rows->RecordCount(), 1u);
  EXPECT_EQ(SqlText(rows->Field("nome")), "first");
  EXPECT_EQ(SqlNumber(rows->Field("IMPORTO")), 12);
}

TEST_F(KeyedStoreTest, BadDescriptionsAndUnmappedDatabaseAreErrors) {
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

TEST_F(KeyedStoreTest, TemporaryFilesArePrivateAndEmptiedOnRequest) {
  Store mine(Path(), SampleFile(9, FileScope::kTemporary));
  Store theirs(Path(), SampleFile(9, FileScope::kTemporary));
  ASSERT_EQ(mine.Insert(Record("0001ABC", "AAAA")), 0);
  EXPECT_EQ(theirs.Walk(12), "status 9");
  EXPECT_EQ(mine.btrv().KillAllTmp(9, false), 0);
  EXPECT_EQ(mine.Walk(12), "status 9");
}

}  // namespace
}  // namespace xfr::archive_db
