/*
 * Builds SELECT statements as text with "?" places and a parallel list of values. Conditions,
 * joins and ordering are collected call by call, and CreateSQL puts the pieces together without
 * changing them, so one builder can give both the rows and their count. Conditions keep the order
 * of their calls, because the values are matched to the "?" places by position. A refused call
 * stores its reason in the error text and leaves the pieces gathered so far untouched.
 */
#include "components/archive_db/sql_builder.h"

#include "environment/text.h"

namespace xfr::archive_db {

namespace {

const char* ComparisonText(int16_t comparison) {
  switch (comparison) {
    case kCompareEqual:
      return " = ";
    case kCompareNotEqual:
      return " <> ";
    case kCompareGreater:
      return " > ";
    case kCompareGreaterOrEqual:
      return " >= ";
    case kCompareLess:
      return " < ";
    case kCompareLessOrEqual:
      return " <= ";
    case kCompareLike:
      return " LIKE ";
    default:
      return nullptr;
  }
}

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// Operators and closing texts are made of brackets, blanks and the words AND, OR and NOT only.
bool IsConnective(const std::string& text) {
  // Letters gather into a word that a bracket, a blank or the end of the text closes. "and ("
  // passes in any case of letters, "AND 1=1" fails at the digit, and empty text passes. Brackets
  // are not paired here, since a group may open in one condition and close in a later one.
  std::string word;
  auto word_ok = [&] {
    bool ok = word.empty() || word == "AND" || word == "OR" || word == "NOT";
    word.clear();
    return ok;
  };
  for (char c : text) {
    if (c == '(' || c == ')' || c == ' ') {
      if (!word_ok()) return false;
    } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
      word += UpperAscii(c);
    } else {
      return false;
    }
  }
  return word_ok();
}

}  // namespace

bool IsSqlIdentifier(const std::string& name) {
  if (name.empty() || name.size() > 64 || (name[0] >= '0' && name[0] <= '9')) return false;
  for (char c : name) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

bool IsQuotedIdentifier(const std::string& name) {
  // The length test demands at least one character between the quotes and keeps a lone quote,
  // which is both front and back, from passing.
  return name.size() > 2 && name.front() == '"' && name.back() == '"' &&
         IsSqlIdentifier(name.substr(1, name.size() - 2));
}

bool SelectColumnsObject::AddColumn(const std::string& table, const std::string& column) {
  if (!IsQuotedIdentifier(table) || !IsSqlIdentifier(column)) {
    error_ = "column " + table + "." + column + " refused: not an SQL name";
    return false;
  }
  // The alias is the bare column name, so that the result can be read by that name without its
  // table.
  items_.push_back(table + "." + quote_(column) + " AS " + quote_(column));
  return true;
}

SQLHelperObject::SQLHelperObject(Quoter quote, std::string main_table, bool distinct, int32_t top,
                                 std::vector<std::string> columns)
    : quote_(std::move(quote)),
      main_table_(std::move(main_table)),
      distinct_(distinct),
      top_(top),
      columns_(std::move(columns)) {
  // A constructor has no return code, so the refusal is only noted here; CreateSQL tests the name
  // again and returns an empty query.
  if (!IsQuotedIdentifier(main_table_)) error_ = "table " + main_table_ + " refused: not an SQL name";
}

int32_t SQLHelperObject::Refuse(const std::string& text) {
  error_ = text;
  return -1;
}

bool SQLHelperObject::Column(const std::string& table, const std::string& column, std::string* qualified) {
  if (!IsQuotedIdentifier(table) || !IsSqlIdentifier(column)) return false;
  *qualified = table + "." + quote_(column);
  return true;
}

int32_t SQLHelperObject::AddConfCampoValore(const std::string& op, const std::string& table,
                                            const std::string& column, int16_t comparison,
                                            const SqlValue& value) {
  return AddConfCampoValore_2(op, table, column, comparison, value, "");
}

int32_t SQLHelperObject::AddConfCampoValore_2(const std::string& op, const std::string& table,
                                              const std::string& column, int16_t comparison,
                                              const SqlValue& value, const std::string& closing) {
  // The checks all come before the first change to where_ or params_, so a refused condition
  // leaves neither text nor a stray value behind.
  std::string qualified;
  if (!Column(table, column, &qualified)) return Refuse("condition on " + table + "." + column + " refused: not an SQL name");
  if (!IsConnective(op)) return Refuse("condition operator \"" + op + "\" refused");
  if (!IsConnective(closing)) return Refuse("condition closing \"" + closing + "\" refused");
  const char* compare = ComparisonText(comparison);
  if (!compare) return Refuse("comparison code " + std::to_string(comparison) + " unknown");

  std::string connective = TrimBlanks(op);
  // A later condition without a connective word would not be SQL; it joins with AND, after the brackets
  // that close what came before and before those that open this condition.
  bool has_word = false;
  for (char c : connective) has_word = has_word || (c != '(' && c != ')' && c != ' ');
  if (!where_.empty() && !has_word) {
    // The text is split at the first opening bracket: ") (" becomes ") AND (", "(" becomes "AND
    // (", and an empty operator becomes "AND".
    size_t opening = connective.find('(');
    std::string closing_part = TrimBlanks(connective.substr(0, opening == std::string::npos ? connective.size() : opening));
    std::string opening_part = opening == std::string::npos ? "" : connective.substr(opening);
    connective = (closing_part.empty() ? "" : closing_part + " ") + "AND" + (opening_part.empty() ? "" : " " + opening_part);
  }

  std::string condition;
  // In SQL "= NULL" is true for no row, so equality with null turns into IS NULL or IS NOT NULL,
  // which has no "?" and therefore adds no value.
  if (IsNull(value) && (comparison == kCompareEqual || comparison == kCompareNotEqual)) {
    condition = qualified + (comparison == kCompareEqual ? " IS NULL" : " IS NOT NULL");
  } else {
    condition = qualified + compare + "?";
    if (const auto* text = std::get_if<std::string>(&value)) {
      // "001 " is bound as "001", but a LIKE pattern keeps its trailing blanks, as they are part
      // of what it matches.
      params_.push_back(comparison == kCompareLike ? *text : RTrim(*text));
    } else {
      params_.push_back(value);
    }
  }
  if (!where_.empty()) where_ += " ";
  if (!connective.empty()) where_ += connective + " ";
  where_ += condition;
  std::string close = TrimBlanks(closing);
  if (!close.empty()) where_ += " " + close;
  return 0;
}

int32_t SQLHelperObject::NewJoinStatement_8(const std::string& join_table, const std::string& main_column,
                                            const std::string& join_column) {
  std::string left, right;
  // The left side is a column of the main table, so joined tables hang on the main one and not on
  // each other.
  if (!Column(main_table_, main_column, &left) || !Column(join_table, join_column, &right)) {
    return Refuse("join of " + join_table + " on " + main_column + " = " + join_column + " refused: not an SQL name");
  }
  joins_.push_back(" INNER JOIN " + join_table + " ON " + left + " = " + right);
  return static_cast<int32_t>(joins_.size());
}

int32_t SQLHelperObject::AddOrderBy(const std::string& table, const std::string& column, int16_t order) {
  std::string qualified;
  if (!Column(table, column, &qualified)) return Refuse("order by " + table + "." + column + " refused: not an SQL name");
  if (order != kOrderAscending && order != kOrderDescending) return Refuse("ordering code " + std::to_string(order) + " unknown");
  order_.push_back(qualified + (order == kOrderDescending ? " DESC" : ""));
  return 0;
}

SqlQuery SQLHelperObject::CreateSQL() const {
  // An earlier refusal does not stop the statement: it is built from the pieces that were
  // accepted. Only an unusable main table gives an empty query.
  if (!error_.empty() && !IsQuotedIdentifier(main_table_)) return {};
  std::string select_list;
  for (const std::string& column : columns_) select_list += (select_list.empty() ? "" : ", ") + column;
  if (select_list.empty()) select_list = main_table_ + ".*";
  std::string from = " FROM " + main_table_;
  for (const std::string& join : joins_) from += join;
  std::string where = where_.empty() ? "" : " WHERE " + where_;

  SqlQuery query;
  query.params = params_;
  std::string select = std::string("SELECT ") + (distinct_ ? "DISTINCT " : "") + select_list + from + where;
  if (Count) {
    // Duplicates have to be removed before counting, hence the inner select for DISTINCT. Both
    // forms leave out ordering and the row limit, so the count covers all matching rows even when
    // top_ is set.
    query.text = distinct_ ? "SELECT COUNT(*) FROM (" + select + ") AS counted" : "SELECT COUNT(*)" + from + where;
    return query;
  }
  query.text = select;
  for (size_t i = 0; i < order_.size(); ++i) query.text += (i == 0 ? " ORDER BY " : ", ") + order_[i];
  // A top_ of zero or less means no limit.
  if (top_ > 0) query.text += " LIMIT " + std::to_string(top_);
  return query;
}

}  // namespace xfr::archive_db
