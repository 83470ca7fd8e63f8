/*
 * Checks one archive for consistency and prints what it finds as text or JSON. A single pass over
 * the stored rows recomputes their keys and collects the numbers of the returns and the rows that
 * depend on them; the later checks compare those collections with each other and with the mark
 * files on disk. The staged-file journal and the run table are then examined on their own.
 * Problems become findings in one shared report, and a check that cannot read its data adds a
 * finding too, so the remaining checks can still run. Only a failure to list the tables ends the
 * work early.
 */
#include "archive_verify.h"

#include <pugixml.hpp>

#include <algorithm>
#include <map>
#include <ostream>
#include <set>

#include "archive/file_spec_builder.h"
#include "components/archive_db/file_spec.h"
#include "components/archive_db/record_set.h"
#include "environment/bounded_xml.h"
#include "environment/run_context.h"
#include "environment/text.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/ini_document.h"
#include "records/table_definitions.h"
#include "tool_text.h"

namespace xfr::archive_tool {

namespace {

constexpr int16_t kControlTable = 88;
constexpr const char* kStagedJournal = "Sys_StagedFiles";
// The run table and the undo images of its runs; checked where the archive keeps them.
constexpr const char* kRunTable = "Sys_Runs";
constexpr const char* kRunUnitsTable = "Sys_RunUnits";
// Both parts are in upper case because they are compared with the upper-cased file name.
constexpr const char* kMarkPrefix = "COLORDATA";
constexpr const char* kMarkSuffix = ".XML";
// Larger than any mark file the program writes, and a bound on what is read.
constexpr uint64_t kMostMarkFileBytes = uint64_t{16} << 20;

// On a match, found receives the name as the database spells it, which the callers then put in
// their queries. Without a match it is left untouched.
bool HasTable(const std::vector<std::string>& names, const std::string& name, std::string* found) {
  for (const std::string& n : names) {
    if (archive_db::SameSqlName(n, name)) {
      *found = n;
      return true;
    }
  }
  return false;
}

// A table whose records belong to a return: the root's descendants (the settings record of the archive
// and the shared tables do not).
bool IsReturnTable(const records::TableDefinitions& definitions, int16_t table) {
  int steps = 0;
  // The walk climbs from parent to parent until it meets the root. The limit of 64 steps ends it
  // if the definitions contain a loop of parents; such a table counts as outside the returns.
  for (int t = table; t > 0 && steps < 64; ++steps) {
    if (t == kRootTable) return table != kRootTable;
    const records::DesTree* tree = definitions.Tree(t);
    if (tree == nullptr) return false;
    t = tree->PADRE;
  }
  return false;
}

// MarkFile asks this before it uses a field count, so a table with a tree entry but no fields is
// treated as unknown.
bool IsDefinedTable(const records::TableDefinitions& definitions, int table) {
  return definitions.Tree(table) != nullptr && definitions.GetFieldCount(table) > 0;
}

// The number of an element named prefix + digits ("TAB015", "IP012"); -1 for any other name.
int ElementNumber(const std::string& name, const std::string& prefix) {
  // At least one digit and at most nine are accepted, so the largest value, 999999999, fits an int
  // without overflow. With prefix TAB, "TAB015" gives 0, 1, then 15, while "TAB" alone gives -1.
  if (name.compare(0, prefix.size(), prefix) != 0 || name.size() == prefix.size() || name.size() > prefix.size() + 9)
    return -1;
  int value = 0;
  for (size_t i = prefix.size(); i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return -1;
    value = value * 10 + (name[i] - '0');
  }
  return value;
}

// A key's bytes for a finding: printable as they are, anything else as a dot.
std::string Shown(const std::string& bytes) {
  std::string text = bytes;
  for (char& c : text) {
    // The cast matters where char is signed: bytes from 0x80 up would be negative and turn into
    // dots, hiding accented letters.
    if (static_cast<unsigned char>(c) < 0x20) c = '.';
  }
  return "\"" + text + "\"";
}

// Good for one Run, since the report and the collections only grow. It keeps references to the
// target and its backend, so both must outlive it.
class Verifier {
 public:
  explicit Verifier(const VerifyTarget& target) : target_(target), backend_(target.backend) {}

  VerifyReport Run() {
    Integrity();
    // The list of tables decides which files, journal and run table are looked at, so nothing
    // after this point can work without it.
    if (backend_.TableNames(&tables_) != archive_db::BackendCode::kOk) {
      Find("integrity", "database", "the list of tables cannot be read: " + backend_.LastError());
      return report_;
    }
    // This must come before Returns and MarkFiles: they judge against the set of returns it fills,
    // and with an empty set every mark file would look orphaned.
    ReadFiles();
    Returns();
    MarkFiles();
    StagedJournal();
    RunTable();
    return report_;
  }

 private:
  void Find(const std::string& check, const std::string& where, const std::string& what) {
    report_.findings.push_back({check, where, what});
  }

  void Integrity() {
    std::vector<std::string> faults;
    // A check that cannot run is reported as a finding of its own, so it is not mistaken for a
    // check that found no faults.
    if (backend_.CheckIntegrity(&faults, &report_.integrity_checked) != archive_db::BackendCode::kOk) {
      Find("integrity", "database", "the engine's check cannot run: " + backend_.LastError());
      return;
    }
    for (const std::string& fault : faults) Find("integrity", "database", fault);
  }

  // Every row of the archive's files: its keys against its file's definition, and the keys of the records
  // of returns kept for the checks of returns.
  void ReadFiles() {
    const records::TableDefinitions& definitions = target_.definitions;
    for (int f = 1; f <= definitions.FileCount(); ++f) {
      if (TrimBlanks(definitions.FileName(f)).empty()) continue;
      const archive_db::FileSpec file_spec =
          archive::BuildFileSpec(definitions, static_cast<int16_t>(f), [](int16_t, int) { return std::string(); });
      std::string table;
      // The order of the tests matters little for the result, but HasTable also fills in the table
      // name that ReadFile needs. Files that are temporary, have no table in the database or have
      // a definition that fails its own check are passed over without a finding.
      if (file_spec.scope == archive_db::FileScope::kTemporary ||
          !HasTable(tables_, archive_db::FileTableName(file_spec.number), &table) ||
          !archive_db::CheckFileSpec(file_spec).empty()) {
        continue;
      }
      ReadFile(file_spec, table);
    }
  }

  void ReadFile(const archive_db::FileSpec& file_spec, const std::string& table) {
    archive_db::SqlQuery query{"SELECT Sys_Identity, Sys_Tab, Sys_Record", {}};
    // Key columns are numbered from 1, so a file with two keys adds Sys_Key1 and Sys_Key2.
    for (size_t k = 0; k < file_spec.keys.size(); ++k) query.text += ", Sys_Key" + std::to_string(k + 1);
    query.text += " FROM " + backend_.QuoteIdentifier(table);
    // Only files of archive scope are narrowed to the target archive. The others are read whole,
    // and their rows get the key checks alone.
    const bool of_archive = file_spec.scope == archive_db::FileScope::kArchive;
    if (of_archive) {
      query.text += " WHERE Sys_NumArc = ?";
      query.params.push_back(target_.archive);
    }
    // A fixed order makes the findings come out the same way on each run over the same data.
    query.text += " ORDER BY Sys_Identity";
    const std::string where = "file " + archive_db::FileTableName(file_spec.number);
    archive_db::RecordSet rows;
    if (backend_.Query(query, &rows) != archive_db::BackendCode::kOk) {
      Find("integrity", where, "its records cannot be read: " + backend_.LastError());
      return;
    }
    for (rows.MoveFirst(); !rows.Eof(); rows.MoveNext()) {
      ++report_.records;
      const int64_t id = static_cast<int64_t>(archive_db::SqlNumber(rows.Field("Sys_Identity")));
      const int16_t t = static_cast<int16_t>(archive_db::SqlNumber(rows.Field("Sys_Tab")));
      const std::string record = archive_db::SqlText(rows.Field("Sys_Record"));
      const std::string at = where + " position " + std::to_string(id) + " (table " + ZeroPad(t, 3) + ")";
      // A row of a foreign table has no keys that this definition could derive, so it is reported
      // and left. It still counts in records, but not in archive_records.
      if (std::find(file_spec.tables.begin(), file_spec.tables.end(), t) == file_spec.tables.end()) {
        Find("key", at, "the file's definition holds no table " + ZeroPad(t, 3));
        continue;
      }
      std::string key1;
      for (size_t k = 0; k < file_spec.keys.size(); ++k) {
        const archive_db::KeySpec& key = file_spec.keys[k];
        const std::string stored = archive_db::SqlText(rows.Field("Sys_Key" + std::to_string(k + 1)));
        // The expected key is cut from the record's own bytes and brought to the stored form, so
        // both sides compare byte for byte.
        const std::string expected = archive_db::ComparableKey(key, archive_db::KeyFromRecord(key, record));
        if (stored != expected) {
          Find("key", at,
               "key " + std::to_string(k + 1) + " stored as " + Shown(stored) + ", the record's is " + Shown(expected));
        }
        // The stored key is kept, not the expected one. A root row with a damaged key 1 is
        // therefore known under the damaged number, and its dependent rows can show up as lacking
        // a root.
        if (k == 0) key1 = stored;
      }
      if (!of_archive) continue;
      ++report_.archive_records;
      if (t == kRootTable) {
        root_key_length_ = file_spec.keys.empty() ? 0 : static_cast<size_t>(file_spec.keys[0].length());
        returns_.insert(key1);
      } else if (IsReturnTable(target_.definitions, t)) {
        // The row is only noted here, because the file with its root record may be read later in
        // the loop.
        return_rows_.push_back({at, t, key1});
      }
    }
  }

  // Records whose return has no root record, and returns without their control record.
  void Returns() {
    // The set holds distinct numbers, so two root rows with the same key 1 count as one return.
    report_.returns = static_cast<int64_t>(returns_.size());
    std::set<std::string> controlled;
    for (const ReturnRow& row : return_rows_) {
      // A dependent row's key begins with the number of its return. With a root key of 4 bytes,
      // "00010350002" gives "0001". If no root row was read the length is still 0, the number is
      // empty and each such row is reported.
      const std::string number = row.key1.substr(0, root_key_length_);
      if (returns_.count(number) == 0) {
        Find("no-root", row.at, "return " + Shown(number) + " has no record of table " + ZeroPad(kRootTable, 3));
      } else if (row.table == kControlTable) {
        controlled.insert(number);
      }
    }
    if (root_key_length_ == 0 && return_rows_.empty()) return;
    for (const std::string& number : returns_) {
      if (controlled.count(number) == 0) {
        Find("no-control", "return " + Shown(number), "no control record (table " + ZeroPad(kControlTable, 3) + ")");
      }
    }
  }

  void MarkFiles() {
    // An archive without a mark folder has nothing to check here, which is no finding.
    if (target_.mark_folder_host.empty() || !platform::IsFolder(target_.mark_folder_host)) return;
    std::vector<std::string> names = platform::ListFolder(target_.mark_folder_host);
    std::sort(names.begin(), names.end());
    const std::string prefix = kMarkPrefix, suffix = kMarkSuffix;
    for (const std::string& name : names) {
      const std::string upper = platform::UpperCp1252(name);
      // The length test asks for at least one character between prefix and suffix, so
      // "COLORDATA.XML" itself is passed over. For "ColorData0001.xml" the 9 leading and 4
      // trailing characters are dropped, which leaves "0001".
      if (upper.size() <= prefix.size() + suffix.size() || upper.compare(0, prefix.size(), prefix) != 0 ||
          upper.compare(upper.size() - suffix.size(), suffix.size(), suffix) != 0) {
        continue;
      }
      ++report_.mark_files;
      const std::string shown = target_.mark_folder + "\\" + name;
      const std::string number = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
      // An orphaned file is still parsed afterwards, so it can bring findings about its contents
      // too.
      if (returns_.count(number) == 0) Find("mark-orphan", shown, "the archive holds no return " + Shown(number));
      MarkFile(target_.mark_folder_host + "/" + name, shown);
    }
  }

  void MarkFile(const std::string& host, const std::string& shown) {
    std::string text;
    // One byte more than the XML bound is allowed, so that text over the bound can be told from
    // text that just fills it.
    if (!platform::ReadWholeFile(host, &text, kMostMarkFileBytes + 1).ok()) {
      Find("mark-torn", shown, "the file cannot be read");
      return;
    }
    pugi::xml_document doc;
    const XmlLoad load =
        LoadBoundedXml(doc, text, pugi::parse_default | pugi::parse_ws_pcdata, XmlLimits{3, kMostMarkFileBytes});
    if (!load.ok) {
      Find("mark-torn", shown, "not a well-formed mark file: " + load.error);
      return;
    }
    const pugi::xml_node root = doc.document_element();
    // For a missing document element pugixml gives an empty name and not a null pointer, so
    // building the string is valid.
    if (std::string(root.name()) != "ROOT") {
      Find("mark-torn", shown, std::string("the document element is <") + root.name() + ">, not <ROOT>");
      return;
    }
    for (pugi::xml_node tab = root.first_child(); tab; tab = tab.next_sibling()) {
      // The parse flags keep whitespace between elements as text nodes, which are skipped here and
      // in the inner loop.
      if (tab.type() != pugi::node_element) continue;
      const int table = ElementNumber(tab.name(), "TAB");
      if (table < 0 || !IsDefinedTable(target_.definitions, table)) {
        Find("mark-field", shown, std::string("<") + tab.name() + "> names no table of the definitions");
        // Without a known table there is no field count to hold its children against, so they are
        // not examined.
        continue;
      }
      const int fields = target_.definitions.GetFieldCount(table);
      for (pugi::xml_node ip = tab.first_child(); ip; ip = ip.next_sibling()) {
        if (ip.type() != pugi::node_element) continue;
        const int field = ElementNumber(ip.name(), "IP");
        // Fields are numbered from 1, and the test also catches the -1 of a malformed name. In a
        // table of 5 fields, IP005 passes while IP000, IP006 and IPX are reported.
        if (field < 1 || field > fields) {
          Find("mark-field", shown,
               std::string("<") + tab.name() + "><" + ip.name() + "> names no field of table " + ZeroPad(table, 3) +
                   " (" + std::to_string(fields) + " fields)");
        }
      }
    }
  }

  // A row of the journal whose staged file is still there is a mark file whose unit committed and whose
  // rename has not happened: the next run finishes it, until then the return's marks are not what the
  // archive holds. A row whose file is gone was renamed already; the next run drops it.
  void StagedJournal() {
    std::string table;
    // A database without the journal has no staged files to report.
    if (!HasTable(tables_, kStagedJournal, &table)) return;
    std::vector<archive_db::StagedFileRow> rows;
    if (backend_.StagedFiles("", &rows) != archive_db::BackendCode::kOk) {
      Find("staged-pending", table, "the journal cannot be read: " + backend_.LastError());
      return;
    }
    for (const archive_db::StagedFileRow& row : rows) {
      const std::string host = target_.host_path ? target_.host_path(row.staged) : std::string();
      // A row is dropped only when its path could be resolved and the file is gone. With no path
      // resolver, or no host path for the file, it is reported.
      if (!host.empty() && !platform::PathExists(host)) continue;
      Find("staged-pending", row.target,
           "staged file " + row.staged + " not yet in place (written by " + row.workstation + ", process " +
               std::to_string(row.pid) + ")");
    }
  }

  // The run table: every run ends no earlier than it began and counts no more records done than read
  // (a run without an end was killed, which is no fault); every kept undo image belongs to a run of it.
  void RunTable() {
    std::string table;
    // The report also records whether the table exists, so its absence can be told from a table
    // without faults.
    report_.run_table = HasTable(tables_, kRunTable, &table);
    if (!report_.run_table) return;
    archive_db::RecordSet runs;
    if (backend_.Query({"SELECT Run, Started, Ended, RecordsRead, Transferred, NotTransferred FROM " + table, {}},
                       &runs) != archive_db::BackendCode::kOk) {
      Find("runs", table, "cannot be read: " + backend_.LastError());
      return;
    }
    std::set<int64_t> numbers;
    for (runs.MoveFirst(); !runs.Eof(); runs.MoveNext()) {
      const int64_t run = static_cast<int64_t>(archive_db::SqlNumber(runs.Field("Run")));
      const std::string where = "run " + std::to_string(run);
      numbers.insert(run);
      const std::string started = archive_db::SqlText(runs.Field("Started"));
      const std::string ended = archive_db::SqlText(runs.Field("Ended"));
      // The times are compared as text, which is right only while they are stored in a form that
      // sorts by time. An empty end marks a run that never finished.
      if (!ended.empty() && ended < started) Find("runs", where, "ended (" + ended + ") before it began (" + started + ")");
      const double read = archive_db::SqlNumber(runs.Field("RecordsRead"));
      const double done = archive_db::SqlNumber(runs.Field("Transferred")) + archive_db::SqlNumber(runs.Field("NotTransferred"));
      // A run that read 10 records with 7 transferred and 4 not transferred has 11 outcomes and is
      // reported. Runs still without an end, or with a read count of 0, are exempt.
      if (!ended.empty() && done > read && read > 0) {
        Find("runs", where, "counts more records with an outcome than it read");
      }
    }
    std::string units;
    if (!HasTable(tables_, kRunUnitsTable, &units)) return;
    archive_db::RecordSet kept;
    // DISTINCT gives one finding for each run the table lacks, however many images that run left.
    // The set of run numbers has to be complete by now.
    if (backend_.Query({"SELECT DISTINCT Run FROM " + units, {}}, &kept) != archive_db::BackendCode::kOk) {
      Find("runs", units, "cannot be read: " + backend_.LastError());
      return;
    }
    for (kept.MoveFirst(); !kept.Eof(); kept.MoveNext()) {
      const int64_t run = static_cast<int64_t>(archive_db::SqlNumber(kept.Field("Run")));
      if (numbers.count(run) == 0) Find("runs", "run " + std::to_string(run), "undo images of a run the run table lacks");
    }
  }

  // What Returns needs of a row once the record set is gone: its place as worded for a finding,
  // its table and its stored key 1.
  struct ReturnRow {
    std::string at;
    int16_t table;
    std::string key1;
  };

  const VerifyTarget& target_;
  archive_db::ArchiveBackend& backend_;
  VerifyReport report_;
  std::vector<std::string> tables_;
  std::set<std::string> returns_;  // key 1 of every root record
  // Stays 0 until a root row is read; Returns uses it to cut the return's number out of longer
  // keys.
  size_t root_key_length_ = 0;
  std::vector<ReturnRow> return_rows_;
};

}  // namespace

// The verifier lives only for this call, so the target need not outlive it; the report is returned
// by value.
VerifyReport VerifyArchive(const VerifyTarget& target) {
  return Verifier(target).Run();
}

void PrintVerifyReport(const VerifyReport& report, bool json, std::ostream& out) {
  if (json) {
    out << "{\"findings\": [";
    // The separator goes before each entry, so there is no trailing comma. With no findings the
    // list closes at once as [], otherwise the bracket gets a line of its own.
    for (size_t i = 0; i < report.findings.size(); ++i) {
      const Finding& f = report.findings[i];
      out << (i == 0 ? "\n" : ",\n") << "  {\"check\": " << JsonString(f.check) << ", \"where\": " << JsonString(f.where)
          << ", \"what\": " << JsonString(f.what) << "}";
    }
    out << (report.findings.empty() ? "]" : "\n]") << ", \"integrity_checked\": " << JsonString(report.integrity_checked)
        << ", \"records\": " << report.records << ", \"returns\": " << report.returns
        << ", \"mark_files\": " << report.mark_files << "}\n";
    return;
  }
  // One tab-separated line for each finding, then a summary line that is printed even when there
  // are none, as "0 findings in ...".
  for (const Finding& f : report.findings) out << Cell(f.check) << "\t" << Cell(f.where) << "\t" << Cell(f.what) << "\n";
  out << report.findings.size() << (report.findings.size() == 1 ? " finding" : " findings") << " in "
      << report.records << " records, " << report.returns << " returns, " << report.mark_files
      << " mark files (engine check: " << Cell(report.integrity_checked) << ")\n";
}

}  // namespace xfr::archive_tool
