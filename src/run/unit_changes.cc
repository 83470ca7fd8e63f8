#include "run/unit_changes.h"

#include "archive/field_description.h"
#include "environment/text.h"
#include "report/transfer_report.h"
#include "run/transfer.h"

namespace xfr {

std::vector<ChangeRow> UnitChangeRows(Transfer& t) {
  std::vector<archive::FieldChange> changes = t.changes->TakeChanges();
  std::vector<ChangeRow> rows;
  rows.reserve(changes.size());
  const std::string number = ZeroPad(t.record.CurrentDeclarationNumber, 4);
  const std::string section = SectionColumn(t.input.section_code);
  for (archive::FieldChange& change : changes) {
    ChangeRow row;
    row.return_number = number;
    row.fiscal_code = t.input.taxpayer_key;
    row.input_file = t.input.file;
    row.section = section;
    row.table = change.table;
    row.field = change.field;
    // The descriptions stay as they are for the run: each field's is asked once. The field texts name few
    // fields of the archive tables; the definitions' own text names the rest.
    const int64_t code = int64_t{change.table} * 100000 + change.field;
    auto known = t.field_descriptions.find(code);
    if (known == t.field_descriptions.end()) {
      std::string text = archive::FieldDescription(*t.archive, change.table, change.field);
      if (text.empty()) text = t.model->definitions.FieldText(change.table, change.field);
      known = t.field_descriptions.emplace(code, std::move(text)).first;
    }
    row.description = known->second;
    row.numeric = change.numeric;
    row.before = std::move(change.before);
    row.after = std::move(change.after);
    row.kept = change.kept;
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace xfr
