#pragma once
// Creation of the reference tables T130Regioni and T181Province in a database reached over ODBC, filled
// from CSV text. Used by the installation tools and the tests; the program itself only reads them.
//
// CSV: UTF-8, comma-separated, double quotes around values that hold commas or quotes; the first line
// names the columns (letters, digits and "_"), among them the ones the program reads. Every column is
// loaded as text; an empty field is null.

#include <string>

#include "archive/db_connection/odbc_session.h"
#include "platform/status.h"

namespace xfr {

// Splits CSV text into rows of fields (quotes removed, doubled quotes kept once); blank lines are skipped.
std::vector<std::vector<std::string>> ParseCsv(std::string_view text);

// Creates both tables (dropping them first when `replace`) and inserts the rows of the two CSV texts.
// The error names the table, the CSV line or the database's answer.
Status LoadReferenceTables(const std::string& odbc_connection_string, const std::string& regions_csv,
                           const std::string& provinces_csv, bool replace);

}  // namespace xfr
