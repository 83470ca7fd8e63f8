#pragma once
// Names, values and results as the server backend exchanges them with libpq.

#include <libpq-fe.h>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "components/archive_db/backend.h"
#include "platform/codepage.h"

namespace xfr::archive_db::pg {

std::string Lower(const std::string& name);
std::string Quote(const std::string& name);
std::string Literal(const std::string& text);
std::string KeyColumn(int key_index);
const char* SqlType(ColumnType type);
const char* CastOf(ColumnType type);
// A server's or the client library's message ends in a line break.
void TrimLineEnd(std::string* message);
// SQLSTATE classes the component answers with its own codes.
BackendCode CodeOfState(const char* state);
int64_t BigEndian(const char* bytes, int length);
// The text PostgreSQL reads back as the same double.
std::string RealText(double value);
// "?" placeholders become $1, $2 ...; text inside quotes is left alone.
std::string Numbered(const std::string& text);

// Parameter values of one statement, kept alive until it has run.
class Params {
 public:
  void Text(std::string text) { Add(std::move(text), 0, false); }
  void Bytes(std::string bytes) { Add(std::move(bytes), 1, false); }
  void Null() { Add(std::string(), 0, true); }
  void Value(const SqlValue& value) {
    if (const auto* i = std::get_if<int64_t>(&value)) {
      Text(std::to_string(*i));
    } else if (const auto* d = std::get_if<double>(&value)) {
      Text(RealText(*d));
    } else if (const auto* s = std::get_if<std::string>(&value)) {
      // Text becomes UTF-8 here, where the archive meets SQL clients; NUL cannot be stored in text.
      std::string utf8 = platform::Cp1252ToUtf8(*s);
      for (char& c : utf8) {
        if (c == '\0') c = ' ';
      }
      Text(std::move(utf8));
    } else {
      Null();
    }
  }
  int count() const { return static_cast<int>(values_.size()); }
  const char* const* values() {
    pointers_.clear();
    for (size_t i = 0; i < values_.size(); ++i) pointers_.push_back(nulls_[i] ? nullptr : values_[i].data());
    return pointers_.data();
  }
  const int* lengths() const { return lengths_.data(); }
  const int* formats() const { return formats_.data(); }

 private:
  void Add(std::string value, int format, bool null) {
    lengths_.push_back(static_cast<int>(value.size()));
    values_.push_back(std::move(value));
    formats_.push_back(format);
    nulls_.push_back(null);
  }
  std::vector<std::string> values_;
  std::vector<const char*> pointers_;
  std::vector<int> lengths_, formats_;
  std::vector<bool> nulls_;
};

// A result that clears itself.
class Result {
 public:
  explicit Result(PGresult* result = nullptr) : result_(result) {}
  ~Result() { PQclear(result_); }
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
  Result& operator=(PGresult* result) {
    PQclear(result_);
    result_ = result;
    return *this;
  }
  PGresult* get() const { return result_; }
  PGresult* release() {
    PGresult* result = result_;
    result_ = nullptr;
    return result;
  }
  bool ok() const {
    ExecStatusType status = PQresultStatus(result_);
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
  }

 private:
  PGresult* result_;
};

}  // namespace xfr::archive_db::pg
