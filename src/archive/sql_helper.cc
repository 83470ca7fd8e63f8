/*
 * Turns table and field numbers into the names the archive component expects and hands it columns,
 * conditions, joins and ordering piece by piece. A column list is filled first and given to the
 * query builder at its start; conditions then pass through one shared routine that settles
 * operators and brackets. The first refusal is remembered in the builder, and both statement
 * makers answer it with a reported error and an empty query. The automatic flags have to be set
 * before the first condition, because that condition already decides whether a bracket is opened
 * for what is appended at the end.
 */
#include "archive/sql_helper.h"

#include "archive/file_spec_builder.h"
#include "archive/record_operations.h"
#include "environment/text.h"
#include "platform/codepage.h"

namespace xfr::archive {

// Keeps a pointer to the operations object, which must outlive this list. The component is created
// first because the column object comes from it.
void clsSelectColumns::InitProperties(RecordOperations& objInteropDBSql) {
  ops_ = &objInteropDBSql;
  ops_->CreateArchiveComponent();
  columns_ = ops_->component()->SQLHelperSelectColumns_GetObject();
}

// A given name wins over the field number. When the field has no description the name stays empty
// and goes to the component as it is, so the refusal is recorded here: failed_ stays set from then
// on, while error_ holds the latest refusal.
bool clsSelectColumns::AddColumn(int16_t iTab, int IpCampo, const std::string& strNomeCampo) {
  std::string name = strNomeCampo;
  if (name.empty()) {
    archive_db::rs255 texts;
    if (ops_->ReadFieldDescription(texts, FieldCode(iTab, IpCampo), "")) name = texts.NomeCampo;
  }
  if (!columns_->AddColumn(ops_->TableCompleteName(iTab), name)) {
    failed_ = true;
    error_ = "table " + std::to_string(iTab) + ", field " + std::to_string(IpCampo) + ": " + columns_->LastError();
    return false;
  }
  return true;
}

// The column list should be complete by now, since its refusals are taken over here and not looked
// at again. Both automatic flags are set back to true, so a caller that wants them off must change
// them after this call.
void clsSQLHelper::InitProperties(RecordOperations& objInteropDBSql, int16_t iTabPrinc, bool bolDistinct,
                                  int32_t intNumTop, const clsSelectColumns* objColumns) {
  ops_ = &objInteropDBSql;
  ilin_ = iTabPrinc;
  AutomaticSys_NumArc = true;
  AutomaticSys_StoricoF24 = true;
  ops_->CreateArchiveComponent();
  TableName(iTabPrinc);
  SQLHelperObject = ops_->component()->SQLHelper_GetObject(iTabPrinc, bolDistinct, intNumTop,
                                                           objColumns ? objColumns->SelectColumns() : nullptr);
  if (objColumns && objColumns->failed()) error_ = objColumns->LastError();
}

void clsSQLHelper::SetCount(bool count) { SQLHelperObject->Count = count; }

// Asks for each table's full name once per builder. The returned reference stays valid while other
// names are added, because a map does not move its elements.
const std::string& clsSQLHelper::TableName(int16_t table) {
  auto found = names_.find(table);
  if (found != names_.end()) return found->second;
  return names_[table] = ops_->TableCompleteName(table);
}

// An empty result means the field has no description; it is passed on as the column name, and the
// component's refusal then blocks the statement.
std::string clsSQLHelper::FieldName(int16_t table, int field) {
  archive_db::rs255 texts;
  return ops_->ReadFieldDescription(texts, FieldCode(table, field), "") ? texts.NomeCampo : std::string();
}

// Decided by the file that holds the main table, not by the table itself: its database kind must
// be 1 and its path, without blanks, ARC.
bool clsSQLHelper::MainCarriesArchiveNumber() const {
  const records::TableDefinitions& definitions = ops_->areas().definitions();
  int16_t f = definitions.NRTABIDX(ilin_);
  return definitions.FileDB(f) == 1 && TrimBlanks(definitions.FilePath(f)) == "ARC";
}

bool clsSQLHelper::MainCarriesHistory() const {
  const records::TableDefinitions& definitions = ops_->areas().definitions();
  int16_t f = definitions.NRTABIDX(ilin_);
  // The file entry is read only for a number from 1 to the file count; a table without such a file
  // counts as having no history.
  const records::DesFile* file = f >= 1 && f <= definitions.FileCount() ? definitions.DesFileAt(f) : nullptr;
  return file && file->PREFIX_TAB == "F24";
}

int32_t clsSQLHelper::Add(const std::string& op, const std::string& table, const std::string& column,
                          int16_t comparison, const archive_db::SqlValue& value, const std::string& closing) {
  std::string operator_text = op;
  // Nothing stands before the first condition, so a linking word is dropped: " and " becomes
  // empty, while "not" becomes NOT and an operator starting with a bracket is kept. The emptiness
  // test must come before front().
  if (first_condition_) {
    operator_text = platform::UpperCp1252(TrimBlanks(op));
    if (!(operator_text.empty() || operator_text == "NOT" || operator_text.front() == '(')) operator_text.clear();
    first_condition_ = false;
    // Opens a bracket around the caller's conditions when an automatic one will follow, so that an
    // OR among them cannot reach past it: "not" becomes "(NOT". CreateSQL supplies the closing
    // half.
    bool automatic_follows = (AutomaticSys_NumArc && MainCarriesArchiveNumber() && column != "Sys_NumArc") ||
                             (AutomaticSys_StoricoF24 && MainCarriesHistory() && column != "Sys_Storico");
    if (automatic_follows) operator_text = "(" + operator_text;
  }
  int32_t result = closing.empty()
                       ? SQLHelperObject->AddConfCampoValore(operator_text, table, column, comparison, value)
                       : SQLHelperObject->AddConfCampoValore_2(operator_text, table, column, comparison, value, closing);
  // The first refusal is kept, as later ones may only follow from it.
  if (result < 0 && error_.empty()) error_ = SQLHelperObject->LastError();
  any_condition_ = true;
  // Remembered so that CreateSQL can tell whether the opening bracket has been closed already.
  last_operator_ = operator_text;
  return result;
}

// Table 0 stands for the main table. A given column name makes the field number irrelevant, which
// is how system columns are reached.
int32_t clsSQLHelper::AddConfCampoValore(const std::string& strOperatore, int IpCampo, int16_t intConfronto,
                                         const archive_db::SqlValue& objValore, const std::string& strNomeCampo,
                                         int16_t iTab, const std::string& strOpChiusura) {
  int16_t table = iTab == 0 ? ilin_ : iTab;
  std::string column = strNomeCampo.empty() ? FieldName(table, IpCampo) : strNomeCampo;
  return Add(strOperatore, TableName(table), column, intConfronto, objValore, strOpChiusura);
}

// The preceding side of the join is the main table, even when other tables were joined before. A
// negative result is a refusal and stops the statement later.
int32_t clsSQLHelper::NewJoinStatement(int16_t iTabJoin, int IpCampoTabPrec, int IpCampoTabJoin,
                                       const std::string& strNomeCampoTabPrec,
                                       const std::string& strNomeCampoTabJoin) {
  std::string main_column = strNomeCampoTabPrec.empty() ? FieldName(ilin_, IpCampoTabPrec) : strNomeCampoTabPrec;
  std::string join_column = strNomeCampoTabJoin.empty() ? FieldName(iTabJoin, IpCampoTabJoin) : strNomeCampoTabJoin;
  int32_t result = SQLHelperObject->NewJoinStatement_8(TableName(iTabJoin), main_column, join_column);
  if (result < 0 && error_.empty()) error_ = SQLHelperObject->LastError();
  return result;
}

int32_t clsSQLHelper::AddOrderBy(int IpCampo, int16_t iTab, const std::string& strNomeCampo, int16_t intTipo) {
  int16_t table = iTab == 0 ? ilin_ : iTab;
  std::string column = strNomeCampo.empty() ? FieldName(table, IpCampo) : strNomeCampo;
  int32_t result = SQLHelperObject->AddOrderBy(TableName(table), column, intTipo);
  if (result < 0 && error_.empty()) error_ = SQLHelperObject->LastError();
  return result;
}

archive_db::SqlQuery clsSQLHelper::CreateSQL() {
  bool archive_condition = AutomaticSys_NumArc && MainCarriesArchiveNumber();
  bool history_condition = AutomaticSys_StoricoF24 && MainCarriesHistory();
  if ((archive_condition || history_condition) && !automatic_added_) {
    automatic_added_ = true;
    int16_t f = ops_->areas().definitions().NRTABIDX(ilin_);
    // The archive number and history value are read from the file's position block, which a run
    // that has not used the file lacks until it is opened.
    if (ops_->PositionBlock(f).empty()) ops_->OpenFile(f, 0);
    const std::string& block = ops_->PositionBlock(f);
    std::string archive;
    int64_t history = 0;
    if (block.empty() || !ops_->component()->SQLHelper_GetPosBlk(block, ilin_, &archive, &history)) {
      ops_->ReportSqlError(ilin_, "CreateSQL", " File " + std::to_string(f) + " PosBlk non impostato");
      return {};
    }
    if (archive_condition) {
      // Closes the bracket opened with the first user condition, giving "( a = ? ) AND Sys_NumArc
      // = ?". The automatic value is therefore bound after the caller's values.
      Add(any_condition_ ? ") AND" : "", TableName(ilin_), "Sys_NumArc", archive_db::kCompareEqual, archive, "");
    }
    if (history_condition) {
      std::string op;
      // If the archive condition has just been added with ") AND", the bracket is closed and a
      // plain AND follows. With no user condition, the archive condition itself opened a bracket
      // for this one, so it is closed here.
      if (any_condition_) op = last_operator_.find(')') != std::string::npos ? " AND" : ") AND";
      Add(op, TableName(ilin_), "Sys_Storico", archive_db::kCompareEqual, history, "");
    }
  }
  if (!error_.empty()) {
    ops_->ReportSqlError(ilin_, "CreateSQL", error_);
    return {};
  }
  return SQLHelperObject->CreateSQL();
}

// Takes the system values from the caller instead of the position block; an absent value adds no
// condition. The flags go off first so that Add opens no bracket of its own.
archive_db::SqlQuery clsSQLHelper::CreateSQLCond(const std::optional<archive_db::SqlValue>& USE_Sys_NumArc,
                                                 const std::optional<archive_db::SqlValue>& USE_Sys_NumDic,
                                                 const std::optional<archive_db::SqlValue>& USE_Sys_Storico) {
  AutomaticSys_NumArc = false;
  AutomaticSys_StoricoF24 = false;
  std::vector<std::pair<std::string, archive_db::SqlValue>> conditions;
  if (USE_Sys_NumArc) conditions.emplace_back("Sys_NumArc", *USE_Sys_NumArc);
  if (USE_Sys_NumDic) conditions.emplace_back("Sys_NumDic", *USE_Sys_NumDic);
  if (USE_Sys_Storico) conditions.emplace_back("Sys_Storico", *USE_Sys_Storico);
  for (size_t i = 0; i < conditions.size(); ++i) {
    // The given conditions form one bracketed group: the first opens it, the last closes it. For
    // archive and number together the operators are "(" and "AND", with ")" after the second;
    // after user conditions the group starts with "AND (".
    std::string op = i == 0 ? (any_condition_ ? "AND (" : "(") : "AND";
    Add(op, TableName(ilin_), conditions[i].first, archive_db::kCompareEqual, conditions[i].second,
        i + 1 == conditions.size() ? ")" : "");
  }
  if (!error_.empty()) {
    ops_->ReportSqlError(ilin_, "CreateSQL", error_);
    return {};
  }
  return SQLHelperObject->CreateSQL();
}

}  // namespace xfr::archive
