#pragma once
// A value as SQL sees it: null, integer, real or text. Text is Windows-1252 inside the program; the backend
// converts it at its edge.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace xfr::archive_db {

using SqlValue = std::variant<std::monostate, int64_t, double, std::string>;

inline bool IsNull(const SqlValue& value) { return std::holds_alternative<std::monostate>(value); }
// The value as text: integers in decimal, reals in their shortest round-trip form, null as "".
std::string SqlText(const SqlValue& value);
// The value as a number: text by its numeric value, null as 0.
double SqlNumber(const SqlValue& value);
// Equality as the record set's search sees it: numbers by value, text by bytes without trailing blanks, null
// equals nothing.
bool SqlEqual(const SqlValue& a, const SqlValue& b);

// A statement with its values kept apart: the text holds one "?" per value, in order.
struct SqlQuery {
  std::string text;
  std::vector<SqlValue> params;
  bool empty() const { return text.empty(); }
};

}  // namespace xfr::archive_db
