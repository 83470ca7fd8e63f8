#include "run/dispatch.h"

#include "archive/record_reads.h"
#include "environment/message_box.h"
#include "environment/text.h"
#include "platform/codepage.h"
#include "records/record_keys.h"
#include "report/transfer_report.h"
#include "run/transfer.h"
#include "sections/business/quadro_re.h"
#include "sections/business/quadro_rf.h"
#include "sections/business/quadro_rg.h"
#include "sections/return/declaration_type.h"
#include "sections/return/quadro_ac.h"
#include "sections/return/advance_payments.h"
#include "sections/return/quadro_ec.h"
#include "sections/return/quadro_irap.h"
#include "sections/return/quadro_lm.h"
#include "sections/return/quadro_rd.h"

namespace xfr {
namespace {

constexpr int16_t kControlTable = 88;

using SectionTransfer = bool (*)(Transfer& t);

bool TransferRe(Transfer& t) {
  return sections::QUADROE(t.section_context());
}

// A section transfer that has no outcome of its own beyond the run flags.
template <void (*Section)(sections::SectionContext&)>
bool RunSection(Transfer& t) {
  Section(t.section_context());
  return true;
}

bool TransferRf(Transfer& t) {
  return sections::QUADROF(t.section_context(), t.settings.RfOption);
}

bool TransferRg(Transfer& t) {
  return sections::QUADROG(t.section_context());
}

// IS section X: the rows an earlier transfer left go before the first row of the return in this run,
// unless the IRAP section is locked (the transfer then refuses the record).
bool TransferIsRows(Transfer& t) {
  sections::SectionContext& context = t.section_context();
  if (!sections::IrapSectionLocked(context)) {
    const std::string number = std::to_string(t.record.CurrentDeclarationNumber);
    if (t.cleared_sections.insert(number + "IS").second) ClearSectionRecords(t, number, 816);
  }
  sections::QUAIRAPIS(context);
  return true;
}

struct SectionEntry {
  int16_t table;
  SectionTransfer run;
};

// The section transfers the program carries; an input table missing here has no transfer yet.
constexpr SectionEntry kSections[] = {
    {802, TransferRe},
    {803, TransferRg},
    {804, TransferRf},
    {805, RunSection<sections::QUAIRAP>},
    {807, RunSection<sections::QUADROAC1>},
    {808, RunSection<sections::QUADROAC2>},
    {810, RunSection<sections::QUADROEC>},
    {813, RunSection<sections::AdvancePayments>},
    {814, RunSection<sections::QUADROD>},
    {815, RunSection<sections::QUADROLM>},
    {816, TransferIsRows},
    {817, RunSection<sections::QUADRORX>},
    {818, RunSection<sections::QUADRORS>},
    {819, RunSection<sections::QUAIRAPEX>},
};

const SectionEntry* FindSection(int16_t table) {
  for (const SectionEntry& entry : kSections) {
    if (entry.table == table) return &entry;
  }
  return nullptr;
}

// The AC records carry their data only when their codes are there.
bool SkippedRecord(Transfer& t, int16_t table) {
  records::ClsRs& input = t.model->areas.Buffer(table);
  if (table == 807) return NullText(input.CampoString(76, 16));
  if (table == 808) return NullText(input.CampoString(76, 16)) || NullText(input.CampoString(108, 16));
  return false;
}

}  // namespace

bool HasSectionTransfer(int16_t table) {
  return FindSection(table) != nullptr;
}

bool DispatchSection(Transfer& t, int16_t table, const std::string& section_code, const std::string& taxpayer_key) {
  const SectionEntry* entry = FindSection(table);
  if (entry == nullptr || SkippedRecord(t, table)) return false;
  records::TableAreas& areas = t.model->areas;

  t.marks->OpenMarks(true);
  t.flags.InTransfer = true;
  t.flags.ForceData = false;
  t.flags.SectionReportCode = 0;
  t.flags.PendingIncomeType = 0;
  t.flags.PendingIrapType = areas.Buffer(kRootTable).CampoComboInteger(18, 226);
  t.flags.RowRefused = false;

  if (table == 818) {
    std::string tag = std::to_string(t.record.CurrentDeclarationNumber) + "RS";
    if (t.cleared_sections.insert(tag).second) {
      ClearSectionRecords(t, std::to_string(t.record.CurrentDeclarationNumber), 818);
    }
  }
  entry->run(t);
  t.flags.InTransfer = false;
  if (t.flags.RowRefused) {
    // The archive refused a new row (its message was shown): nothing of the record lands, and its line
    // would claim what the archive does not hold.
    t.env.box().Show(platform::Utf8ToCp1252("Archivio: una riga nuova di " + TrimBlanks(taxpayer_key) + " (" +
                                            TrimBlanks(section_code) + ") è stata rifiutata; il record non è trasferito."),
                     kIconWarning, 0);
    return false;
  }

  t.marks_pending = true;  // written with the record's unit of work

  areas.SetCurrentTable(kControlTable);
  t.front_page->StampControlRecord();
  if (t.control_record_new) {
    t.section_records().WriteNewRecord(kControlTable);
  } else {
    t.section_records().WriteExistingRecord(kControlTable);
  }
  if (t.settings.LockReturns) sections::ApplyDeclarationTypes(areas, t.section_records(), t.flags);
  int16_t code = t.flags.SectionReportCode != 0 ? t.flags.SectionReportCode : int16_t{kReportTransferred};
  std::string section = section_code;
  WriteReportLine(t.report, t.record, static_cast<int16_t>(t.record.CurrentDeclarationNumber), code, section,
                  taxpayer_key);
  return true;  // a refusing section (its code) still lands the stamped control record
}

void ClearSectionRecords(Transfer& t, const std::string& declaration_number, int16_t table) {
  records::TableAreas& areas = t.model->areas;
  int16_t saved = areas.current_table();
  std::string four = "0000" + declaration_number;
  four = four.substr(four.size() - 4);
  int16_t child = 0;
  int test_field = 0;
  std::string start;
  if (table == 816) {
    child = 290;
    test_field = 12;
    start = four + "040" + "290" + "0001";
  } else if (table == 818) {
    child = 79;
    test_field = 10;
    start = four + "035" + "079";
  } else {
    return;
  }
  areas.SetCurrentTable(child);
  std::vector<std::string> positions;
  std::string position, key = start, found;
  int16_t status = t.archive->GetGreaterOrEqual(position, 1, key, found);
  while (status == 0 && found.substr(0, 10) == start.substr(0, 10)) {
    if (areas.GetFieldNumber(child, test_field) == 1) positions.push_back(position);
    status = t.archive->GetNext(position, 1, key, found);
  }
  for (std::string& at : positions) {
    std::string direct_found;
    if (t.archive->GetDirect(at, 1, direct_found) == 0) t.archive->DeleteRecord(at, 1);
  }
  areas.SetCurrentTable(saved);
}

}  // namespace xfr
