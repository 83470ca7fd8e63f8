#include "components/archive_db/postgres/libpq_values.h"

#include <cstdio>

namespace xfr::archive_db::pg {

std::string Lower(const std::string& name) {
  std::string lower = name;
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

std::string Quote(const std::string& name) {
  return DoubleQuoted(Lower(name));
}

std::string Literal(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') quoted += '\'';
    quoted += c;
  }
  return quoted + "'";
}

std::string KeyColumn(int key_index) {
  return "sys_key" + std::to_string(key_index + 1);
}

const char* SqlType(ColumnType type) {
  switch (type) {
    case ColumnType::kInteger: return "bigint";
    case ColumnType::kReal: return "double precision";
    case ColumnType::kText: break;
  }
  return "text";
}

const char* CastOf(ColumnType type) {
  switch (type) {
    case ColumnType::kInteger: return "::bigint";
    case ColumnType::kReal: return "::double precision";
    case ColumnType::kText: break;
  }
  return "::text";
}

// A server's or the client library's message ends in a line break.
void TrimLineEnd(std::string* message) {
  while (!message->empty() && (message->back() == '\n' || message->back() == ' ')) message->pop_back();
}

// SQLSTATE classes the component answers with its own codes.
BackendCode CodeOfState(const char* state) {
  if (!state) return BackendCode::kError;
  const std::string s = state;
  if (s == "23505") return BackendCode::kDuplicate;
  // A lock wait past lock_timeout, a serialization failure, a deadlock: another connection is in the way.
  if (s == "55P03" || s == "40001" || s == "40P01") return BackendCode::kBusy;
  return BackendCode::kError;
}

int64_t BigEndian(const char* bytes, int length) {
  uint64_t value = 0;
  for (int i = 0; i < length; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
  if (length == 4) return static_cast<int32_t>(static_cast<uint32_t>(value));
  if (length == 2) return static_cast<int16_t>(static_cast<uint16_t>(value));
  return static_cast<int64_t>(value);
}

// The text PostgreSQL reads back as the same double.
std::string RealText(double value) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.17g", value);
  return buffer;
}

// "?" placeholders become $1, $2 ...; text inside quotes is left alone.
std::string Numbered(const std::string& text) {
  std::string out;
  char quote = 0;
  int n = 0;
  for (char c : text) {
    if (quote) {
      if (c == quote) quote = 0;
      out += c;
    } else if (c == '\'' || c == '"') {
      quote = c;
      out += c;
    } else if (c == '?') {
      out += "$" + std::to_string(++n);
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace xfr::archive_db::pg
