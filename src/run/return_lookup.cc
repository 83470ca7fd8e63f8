#include "run/return_lookup.h"

#include <algorithm>

#include "archive/declaration_locks.h"
#include "archive/record_reads.h"
#include "archive/sql_helper.h"
#include "environment/settings_files.h"
#include "environment/text.h"
#include "records/record_keys.h"
#include "report/transfer_report.h"
#include "run/dispatch.h"
#include "run/record_work.h"
#include "run/return_key.h"
#include "run/transfer.h"

namespace xfr {
namespace {

// Root-table fields and positions.
constexpr int kFieldIncomeType = 17, kPosIncomeType = 222;
constexpr int kFieldIrapType = 18, kPosIrapType = 226;
// Control-record positions.
constexpr int kPosClosed = 38;
// Positions of the tax-calculation link's marks.
constexpr int kPosLinkMark72And44 = 38;
constexpr int kPosLinkMark40 = 42;
constexpr int16_t kLinkMarkTables = 3;
constexpr int16_t kLinkMarkIrap = 1;

constexpr int16_t kRootKeyFull = 22;

// Fields of the query of returns: the root's return number, taxpayer key, income type and the
// progressive that orders it; the control record's parent key and ready mark.
constexpr int16_t kControlTable = 88;
constexpr int kFieldKeyDic = 5, kFieldKeyCodFis = 7, kFieldTypeProgressive = 22;
constexpr int kFieldChiavePadre = 5, kFieldPronSta = 8;

records::TableAreas& Areas(Transfer& t) {
  return t.model->areas;
}

std::string FourDigits(long n) {
  std::string digits = "0000" + std::to_string(n);
  return digits.substr(digits.size() - 4);
}

// Reads the root table by its full key; on success the record is in the area and positioned.
int16_t ReadByFullKey(Transfer& t, const std::string& key_text) {
  std::string position, key = key_text, found;
  int16_t status = t.archive->GetEqual(position, kRootKeyFull, key, found);
  if (status == 0) Areas(t).SetPosition(kRootTable, position);
  return status;
}

// One variant triple with the date tries.
int16_t TryTriple(Transfer& t, const std::string& taxpayer_key, int16_t a, int16_t b, int16_t c) {
  const RecordContext& r = t.record;
  const std::string first_day = std::string("0101") + kFiscalYear;
  const std::string last_day = std::string("3112") + kFiscalYear;
  const std::string blank(8, ' ');
  bool both_dates = !NullText(r.FiscalYearStart) && !NullText(r.FiscalYearEnd);
  if (both_dates) {
    int16_t status =
        ReadByFullKey(t, FullReturnKey(taxpayer_key, a, b, c, r.FiscalYearStart, r.FiscalYearEnd, r.SimulationMark));
    if (status == 0) return 0;
    if (r.FiscalYearStart == first_day && r.FiscalYearEnd == last_day) {
      return ReadByFullKey(t, FullReturnKey(taxpayer_key, a, b, c, blank, blank, r.SimulationMark));
    }
    return status;
  }
  int16_t status = ReadByFullKey(t, FullReturnKey(taxpayer_key, a, b, c, blank, blank, r.SimulationMark));
  if (status == 0) return 0;
  return ReadByFullKey(t, FullReturnKey(taxpayer_key, a, b, c, first_day, last_day, r.SimulationMark));
}

// Searches the query of returns by fiscal code; answers the KeyDic of the row kept, empty when none.
std::string SearchByFiscalCode(Transfer& t, const std::string& taxpayer_key, bool any_kind, LookupResult* result) {
  archive_db::RecordSet* rows = t.returns.get();
  if (rows == nullptr || rows->RecordCount() == 0) return "";
  std::string key_dic;
  rows->MoveFirst();
  for (;;) {
    if (!rows->Find("KeyCodFis", archive_db::SqlValue(taxpayer_key))) break;
    key_dic = archive_db::SqlText(rows->Field("KeyDic"));
    bool ready_null = archive_db::IsNull(rows->Field("PronSta"));
    if (any_kind) {
      result->found_by_key = true;
      if (ready_null) break;
    } else {
      if (ready_null) {
        result->all_pron_sta = false;
        break;
      }
      result->all_pron_sta = true;
    }
    rows->MoveNext();
  }
  return key_dic;
}

// Reads the root record by key 1 with the KeyDic of a row found; status 0 makes it the area's KeyPadre.
int16_t ReadByReturnNumber(Transfer& t, const std::string& key_dic) {
  std::string position, key = key_dic, found;
  int16_t status = t.archive->GetEqual(position, 1, key, found);
  if (status == 0) {
    Areas(t).SetPosition(kRootTable, position);
    Areas(t).SetKeyPadre(kRootTable, key_dic);
  }
  return status;
}

// Reads the return's record of table `table` by key 1 into its area (a new empty record when none).
int16_t ReadReturnTable(Transfer& t, int16_t table) {
  records::TableAreas& areas = Areas(t);
  areas.SetCurrentTable(table);
  int16_t result = 0;
  archive::ReadTableRecord(*t.archive, 1, result);
  return result;
}

void Report(Transfer& t, int16_t number, int16_t code, const std::string& section_code,
            const std::string& taxpayer_key) {
  std::string section = section_code;
  WriteReportLine(t.report, t.record, number, code, section, taxpayer_key);
}

// A return held back for the rest of the run (see Transfer::held_back_returns) gets its code and nothing
// else; true when it is.
bool ReportHeldBack(Transfer& t, int16_t number, const std::string& section_code, const std::string& taxpayer_key) {
  if (t.held_back_taxpayers.count(taxpayer_key) != 0) {
    Report(t, number, kReportLockedByOther, section_code, taxpayer_key);
    return true;
  }
  auto held = t.held_back_returns.find(number);
  if (held == t.held_back_returns.end()) return false;
  Report(t, number, held->second, section_code, taxpayer_key);
  return true;
}

void HoldBack(Transfer& t, int16_t number, int16_t code) {
  if (number > 0) t.held_back_returns.emplace(number, code);
}

}  // namespace

int16_t CurrentReturnNumber(Transfer& t) {
  return ToInteger16(NumericValue(Areas(t).GetKeyPadre(kRootTable)));
}

void BuildReturnQuery(Transfer& t, const std::string& only_taxpayer) {
  t.returns.reset();
  archive::RecordOperations& ops = *t.archive;
  std::unique_ptr<archive::clsSelectColumns> columns = ops.NewColumnList();
  for (int field : {kFieldKeyDic, kFieldKeyCodFis, kFieldIncomeType, kFieldTypeProgressive}) {
    columns->AddColumn(kRootTable, field);
  }
  columns->AddColumn(kRootTable, 0, "Sys_Identity");
  columns->AddColumn(kControlTable, kFieldPronSta);
  std::unique_ptr<archive::clsSQLHelper> sql = ops.NewSqlHelper(kRootTable, false, 0, columns.get());
  sql->AutomaticSys_NumArc = false;
  sql->NewJoinStatement(kControlTable, kFieldKeyDic, kFieldChiavePadre);
  sql->AddConfCampoValore("", 0, archive_db::kCompareEqual, archive_db::SqlValue(t.settings.ArchiveNumber),
                          "Sys_NumArc");
  sql->AddConfCampoValore("AND", 0, archive_db::kCompareEqual, archive_db::SqlValue(t.settings.ArchiveNumber),
                          "Sys_NumArc", kControlTable);
  if (!only_taxpayer.empty()) {
    sql->AddConfCampoValore("AND", kFieldKeyCodFis, archive_db::kCompareEqual,
                            archive_db::SqlValue(RTrim(only_taxpayer)));
  }
  sql->AddOrderBy(kFieldIncomeType, 0);
  sql->AddOrderBy(kFieldTypeProgressive, 0);
  t.returns = ops.QueryRecordset(kRootTable, sql->CreateSQL(), true);
}

LookupResult FindReturn(Transfer& t, const std::string& taxpayer_key, int16_t record_kind) {
  records::TableAreas& areas = Areas(t);
  areas.SetCurrentTable(kRootTable);
  LookupResult result;
  if (record_kind != 0) {
    areas.ClearArea(kRootTable);
    static constexpr int16_t kTriples[4][3] = {{2, -1, -1}, {0, -1, 0}, {1, 0, -1}, {0, 0, 0}};
    int16_t status = 4;
    for (const auto& triple : kTriples) {
      int16_t v[3];
      for (int i = 0; i < 3; ++i) v[i] = triple[i] < 0 ? record_kind : triple[i];
      status = TryTriple(t, taxpayer_key, v[0], v[1], v[2]);
      if (status == 0) break;
    }
    if (status == 0) {
      areas.SetKeyPadre(kRootTable, records::KeyFromRecord(areas, 1));
      result.status = 0;
      result.found_by_key = true;
      return result;
    }
    areas.ClearArea(kRootTable);
    std::string key_dic = SearchByFiscalCode(t, taxpayer_key, false, &result);
    result.status = key_dic.empty() ? 4 : ReadByReturnNumber(t, key_dic);
    result.found_by_key = false;
    return result;
  }
  areas.ClearArea(kRootTable);
  std::string key_dic = SearchByFiscalCode(t, taxpayer_key, true, &result);
  result.status = key_dic.empty() ? 4 : ReadByReturnNumber(t, key_dic);
  result.all_pron_sta = false;
  return result;
}

int16_t ReturnKindOf(Transfer& t, int16_t record_kind, bool new_return) {
  if (!new_return) {
    records::ClsRs& root = Areas(t).Buffer(kRootTable);
    int16_t kind = root.CampoComboInteger(kFieldIncomeType, kPosIncomeType);
    if (kind == 0) kind = root.CampoComboInteger(kFieldIrapType, kPosIrapType);
    if (kind != 0) return kind;
  }
  return record_kind != 0 ? record_kind : 1;
}

bool AlreadyRecovered(Transfer& t) {
  records::TableAreas& areas = Areas(t);
  int16_t current = areas.current_table();
  auto mark_of = [&](int16_t table, int position) {
    areas.ClearArea(table);
    int16_t result = ReadReturnTable(t, table);
    int16_t value = result == 0 ? areas.Buffer(table).CampoInteger(position) : 0;
    areas.ClearArea(table);
    return value;
  };
  bool recovered = mark_of(72, kPosLinkMark72And44) == kLinkMarkTables;
  recovered = (mark_of(44, kPosLinkMark72And44) == kLinkMarkTables) || recovered;
  recovered = (mark_of(40, kPosLinkMark40) == kLinkMarkIrap) || recovered;
  areas.SetCurrentTable(current);
  return recovered;
}

int16_t LockReturn(Transfer& t) {
  Areas(t).SetCurrentTable(kRootTable);
  if (!t.settings.LockReturns) return 0;
  t.flags.SuppressArchiveErrors = true;
  int16_t status = archive::LockOrCreateReturn(*t.archive, t.flags, 0, 0, "");
  t.flags.SuppressArchiveErrors = false;
  return status;
}

void UnlockReturn(Transfer& t) {
  Areas(t).SetCurrentTable(kRootTable);
  if (t.settings.LockReturns) archive::UnlockReturnRecord(*t.archive, 0, 0, "");
}

namespace {

// The return's control record read into its cleared area, its flags A, B and C with it; true when the
// return is closed.
bool ReadControlRecord(Transfer& t) {
  Areas(t).ClearArea(88);
  t.control_record_new = ReadReturnTable(t, 88) == archive::kRecordNew;
  records::ClsRs& control = Areas(t).Buffer(88);
  t.flags.FlagA = control.CampoString(2314, 1) == "X";
  t.flags.FlagC = control.CampoComboInteger(604, 4744) == 1;
  t.flags.FlagB = t.flags.FlagA && t.flags.FlagC;
  return control.CampoString(kPosClosed, 1) == "X";
}

// The same again once the return is locked, the root table current again; true when it is closed by now.
bool ReadControlRecordUnderLock(Transfer& t) {
  const bool closed = ReadControlRecord(t);
  Areas(t).SetCurrentTable(kRootTable);
  return closed;
}

}  // namespace

void CopyTaxpayerXml(Transfer& t, const std::string& taxpayer_key) {
  if (t.settings.Preview) return;
  std::string name = TaxpayerXmlName(taxpayer_key);
  if (name.empty()) return;
  std::string source = t.settings.InputDrive + ":" + t.settings.InputFolder + name;
  if (!FileExists(t.env, source)) return;
  std::string target = t.settings.ArchiveFolder(t.settings.DataDrive, t.settings.ArchiveNumber) + "\\" + name;
  int error = 0;
  CopyFile(t.env, source, target, &error);
}

namespace {

// Creates a new return from a master-data record, as one unit of archive work; answers whether the XML
// copy is due.
bool CreateReturn(Transfer& t, int16_t record_kind, const std::string& taxpayer_key) {
  records::TableAreas& areas = Areas(t);
  t.record.DeclarationKind = ReturnKindOf(t, record_kind, true);
  areas.SetCurrentTable(kRootTable);
  std::string key = "9999", found;
  int16_t status = t.archive->GetKeyLessThan(1, key, found);
  long number = 0;
  if (status == 0) {
    number = static_cast<long>(NumericValue(found)) + 1;
  } else if (status == 4 || status == 9) {
    number = 1;
  }
  areas.SetKeyPadre(kRootTable, FourDigits(number));
  if (number <= 0 || number > 9999) return false;
  int16_t locked = -1;
  bool created = RunRecordWork(t, [&] {
    locked = archive::LockOrCreateReturn(*t.archive, t.flags, 0, 0, "");
    if (locked != 4) return false;
    t.form.SetBufState(archive::kBufferNew);
    // The front page marks its flags: they belong to this return and land with its unit of work.
    t.marks->OpenMarks(true);
    t.front_page->CreateFrontPage();
    t.marks_pending = true;
    t.record.CurrentDeclarationNumber = number;
    Report(t, static_cast<int16_t>(number), kReportTransferred, "A ", taxpayer_key);
    return true;
  });
  areas.SetCurrentTable(kRootTable);
  // A number that another workstation holds was never locked here: releasing it would be releasing
  // the other user's lock.
  if (locked == 0 || locked == 4) archive::UnlockReturnRecord(*t.archive, 0, 0, "");
  return created;
}

}  // namespace

void MasterDataPath(Transfer& t, const std::string& taxpayer_key, int16_t record_kind, const LookupResult& found) {
  bool copy = false;
  if (found.status != 0 || found.all_pron_sta) {
    copy = CreateReturn(t, record_kind, taxpayer_key);
  } else {
    t.record.DeclarationKind = ReturnKindOf(t, record_kind, false);
    int16_t n = CurrentReturnNumber(t);
    if (found.found_by_key && ReportHeldBack(t, n, "A ", taxpayer_key)) return;
    if (found.found_by_key) {
      if (t.settings.quiet()) {
        copy = true;
      } else if (AlreadyRecovered(t)) {
        Report(t, n, kReportAlreadyRecovered, "A ", taxpayer_key);
      } else {
        ReadReturnTable(t, 88);
        if (Areas(t).Buffer(88).CampoString(kPosClosed, 1) != "X") {
          bool locked = false;
          copy = RunRecordWork(t, [&] {
            if (LockReturn(t) != 0) {
              Report(t, n, kReportLockedByOther, "A ", taxpayer_key);
              HoldBack(t, n, kReportLockedByOther);
              return false;
            }
            locked = true;
            if (ReadControlRecordUnderLock(t)) {
              Report(t, n, kReportClosed, "A ", taxpayer_key);
              return false;
            }
            t.form.SetBufState(archive::kBufferExisting);
            t.marks->OpenMarks(true);
            t.front_page->UpdateFrontPage();
            t.marks_pending = true;
            Report(t, n, kReportTransferred, "A ", taxpayer_key);
            return true;
          });
          if (locked) UnlockReturn(t);
        } else {
          Report(t, n, kReportClosed, "A ", taxpayer_key);
        }
        Areas(t).ClearArea(88);
      }
    } else {
      Report(t, n, kReportKindMismatch, "A ", taxpayer_key);
    }
  }
  if (copy) CopyTaxpayerXml(t, taxpayer_key);
}

void SectionPath(Transfer& t, int16_t table, const std::string& section_code, const std::string& taxpayer_key,
                 int16_t record_kind, const LookupResult& found) {
  if (found.status != 0) {
    Report(t, 0, kReportNoReturn, section_code, taxpayer_key);
    return;
  }
  t.record.DeclarationKind = ReturnKindOf(t, record_kind, false);
  int16_t n = CurrentReturnNumber(t);
  if (!found.found_by_key) {
    Report(t, n, kReportKindMismatch, section_code, taxpayer_key);
    return;
  }
  if (ReportHeldBack(t, n, section_code, taxpayer_key)) return;
  records::ClsRs& root = Areas(t).Buffer(kRootTable);
  t.flags.PendingIncomeType = 0;
  t.flags.PendingIrapType = root.CampoComboInteger(kFieldIrapType, kPosIrapType);
  t.record.CurrentDeclarationNumber = n;
  if (AlreadyRecovered(t)) {
    Report(t, n, kReportAlreadyRecovered, section_code, taxpayer_key);
    return;
  }
  if (ReadControlRecord(t)) {
    Report(t, n, kReportClosed, section_code, taxpayer_key);
    Areas(t).ClearArea(88);
    return;
  }
  // A return held by another user is only reported: its lock is theirs, never released from here.
  bool locked = false;
  RunRecordWork(t, [&] {
    if (LockReturn(t) != 0) {
      Report(t, n, kReportLockedByOther, section_code, taxpayer_key);
      HoldBack(t, n, kReportLockedByOther);
      return false;
    }
    locked = true;
    // Read before the return was locked, the control record may be older than another workstation's
    // last change to it; written from that copy, the change would be lost. Read again under the lock.
    if (ReadControlRecordUnderLock(t)) {
      Report(t, n, kReportClosed, section_code, taxpayer_key);
      return false;
    }
    return DispatchSection(t, table, section_code, taxpayer_key);
  });
  if (locked) UnlockReturn(t);
  Areas(t).ClearArea(88);
}

}  // namespace xfr
