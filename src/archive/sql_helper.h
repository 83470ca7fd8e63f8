#pragma once
// The SQL builders of the program: conditions, joins and ordering named by table and field number, with
// the conditions that keep a query inside the current archive added by themselves. Names come from the
// field texts and the component; values are bound parameters. A condition the component refuses makes
// CreateSQL give no statement at all (a query silently missing a condition would return too much).

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "components/archive_db/sql_builder.h"
#include "components/archive_db/sql_value.h"

namespace xfr::archive {

class RecordOperations;

class clsSelectColumns {
 public:
  void InitProperties(RecordOperations& objInteropDBSql);
  // Adds a column of table iTab; an empty name is the name of field IpCampo. False when refused.
  bool AddColumn(int16_t iTab, int IpCampo, const std::string& strNomeCampo = "");
  const archive_db::SelectColumnsObject* SelectColumns() const { return columns_.get(); }
  bool failed() const { return failed_; }
  const std::string& LastError() const { return error_; }

 private:
  RecordOperations* ops_ = nullptr;
  std::unique_ptr<archive_db::SelectColumnsObject> columns_;
  bool failed_ = false;
  std::string error_;
};

class clsSQLHelper {
 public:
  bool AutomaticSys_NumArc = true;
  bool AutomaticSys_StoricoF24 = true;

  void InitProperties(RecordOperations& objInteropDBSql, int16_t iTabPrinc, bool bolDistinct, int32_t intNumTop,
                      const clsSelectColumns* objColumns);
  int16_t ILIN() const { return ilin_; }
  void SetCount(bool count);

  // One condition on field IpCampo of table iTab (0: the main table); an empty name is the field's name.
  int32_t AddConfCampoValore(const std::string& strOperatore, int IpCampo, int16_t intConfronto,
                             const archive_db::SqlValue& objValore, const std::string& strNomeCampo = "",
                             int16_t iTab = 0, const std::string& strOpChiusura = "");
  int32_t NewJoinStatement(int16_t iTabJoin, int IpCampoTabPrec, int IpCampoTabJoin,
                           const std::string& strNomeCampoTabPrec = "", const std::string& strNomeCampoTabJoin = "");
  int32_t AddOrderBy(int IpCampo, int16_t iTab, const std::string& strNomeCampo = "", int16_t intTipo = 0);
  // The statement; empty when it cannot be built (the SQL error is reported).
  archive_db::SqlQuery CreateSQL();
  archive_db::SqlQuery CreateSQLCond(const std::optional<archive_db::SqlValue>& USE_Sys_NumArc,
                                     const std::optional<archive_db::SqlValue>& USE_Sys_NumDic,
                                     const std::optional<archive_db::SqlValue>& USE_Sys_Storico);

  // The file facts the automatic conditions depend on.
  bool MainCarriesArchiveNumber() const;
  bool MainCarriesHistory() const;

 private:
  const std::string& TableName(int16_t table);
  std::string FieldName(int16_t table, int field);
  int32_t Add(const std::string& op, const std::string& table, const std::string& column, int16_t comparison,
              const archive_db::SqlValue& value, const std::string& closing);

  RecordOperations* ops_ = nullptr;
  int16_t ilin_ = 0;
  std::map<int16_t, std::string> names_;
  std::unique_ptr<archive_db::SQLHelperObject> SQLHelperObject;
  bool first_condition_ = true;
  bool any_condition_ = false;
  bool automatic_added_ = false;  // a second CreateSQL does not add them again
  std::string last_operator_;
  std::string error_;
};

}  // namespace xfr::archive
