#pragma once
// The field texts of the installation: per field code ("T035.012") a description and a column name, in
// named sets (the set loaded from TABTRAK.XML is named "TABTRAK").

#include <map>
#include <string>
#include <vector>

#include "platform/status.h"

namespace xfr::archive_db {

// The result object of a field-text lookup.
struct rs255 {
  std::string Descr;      // Windows-1252
  std::string NomeCampo;  // the field's column name
};

class FieldTexts {
 public:
  // Reads a field-text document into the named set, replacing what the set held. A document that cannot be
  // read fails; a bad or repeated element is skipped (the first entry of a code is kept) and named in
  // `problems`, the rest is read.
  Status Load(const std::string& host_path, const std::string& set_name, std::vector<std::string>* problems);
  // The texts of a code in the named set; false (and the result untouched) when absent.
  bool Find(const std::string& set_name, const std::string& code, rs255* result) const;
  // The texts of a code in any loaded set, sets in name order.
  bool FindAny(const std::string& code, rs255* result) const;
  bool empty() const { return sets_.empty(); }

 private:
  std::map<std::string, std::map<std::string, rs255>> sets_;
};

}  // namespace xfr::archive_db
