/*
 * Turns an XML document of field texts into an in-memory map from codes such as "T035.012" to a
 * description and a column name, and answers lookups from it. Loading builds a complete local map
 * and installs it under the set name as its last step, so a document that fails to parse or lacks
 * the root element leaves the earlier set in place. Lookups go by set name, or through the sets in
 * turn until one holds the code.
 */
#include "components/archive_db/field_texts.h"

#include <pugixml.hpp>

#include <cstdio>

#include "environment/bounded_xml.h"
#include "platform/codepage.h"

namespace xfr::archive_db {

namespace {

// A whole number from 1 to 999, else 0.
int CodeNumber(const char* text) {
  // The range test runs before each multiplication, so value never passes 9999 and a long digit
  // string cannot overflow. Leading zeros are accepted: "035" gives 35.
  int value = 0;
  if (!*text) return 0;
  for (const char* c = text; *c; ++c) {
    if (*c < '0' || *c > '9' || value > 999) return 0;
    value = value * 10 + (*c - '0');
  }
  return value >= 1 && value <= 999 ? value : 0;
}

bool IsColumnName(const std::string& name) {
  if (name.empty() || name.size() > 30) return false;
  if (!((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'))) return false;
  for (char c : name) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

// Both numbers must come from CodeNumber: at most three digits each make nine characters, which
// fit the buffer. Table 35 and field 12 give "T035.012".
std::string FieldCode(int table, int field) {
  char code[16];
  std::snprintf(code, sizeof code, "T%03d.%03d", table, field);
  return code;
}

}  // namespace

Status FieldTexts::Load(const std::string& host_path, const std::string& set_name,
                        std::vector<std::string>* problems) {
  pugi::xml_document document;
  XmlLoad parsed = LoadBoundedXmlFile(document, host_path, pugi::parse_default, {}, pugi::encoding_utf8);
  if (!parsed.ok) return Status::Error("field texts " + host_path + ": " + parsed.error);
  pugi::xml_node root = document.child("TABTRAK");
  if (!root) return Status::Error("field texts " + host_path + ": no TABTRAK element");
  std::map<std::string, rs255> texts;
  auto problem = [&](const std::string& text) {
    if (problems) problems->push_back(host_path + ": " + text);
  };
  for (pugi::xml_node table : root.children("Tabella")) {
    // A missing attribute reads as an empty string, which CodeNumber turns into 0, so it is
    // skipped like a malformed number.
    int number = CodeNumber(table.attribute("Num").value());
    if (number == 0) {
      problem("Tabella with Num \"" + std::string(table.attribute("Num").value()) + "\" at byte " +
              std::to_string(table.offset_debug()) + " skipped");
      continue;
    }
    for (pugi::xml_node field : table.children("Campo")) {
      int ip = CodeNumber(field.attribute("Ip").value());
      if (ip == 0) {
        problem("Campo with Ip \"" + std::string(field.attribute("Ip").value()) + "\" of table " +
                std::to_string(number) + " at byte " + std::to_string(field.offset_debug()) + " skipped");
        continue;
      }
      std::string code = FieldCode(number, ip);
      rs255 entry;
      entry.Descr = platform::Utf8ToCp1252(field.attribute("Descr").value());
      entry.NomeCampo = field.attribute("NomeCampo").value();
      // A refused column name costs only the name; the description is still stored. An empty name
      // is accepted without a problem entry.
      if (!entry.NomeCampo.empty() && !IsColumnName(entry.NomeCampo)) {
        problem(code + ": column name \"" + entry.NomeCampo + "\" refused");
        entry.NomeCampo.clear();
      }
      // Codes are compared after padding, so Ip "12" and "012" in one table collide. emplace
      // leaves the existing entry alone.
      if (!texts.emplace(code, std::move(entry)).second) problem(code + " is described twice; the first is kept");
    }
  }
  sets_[set_name] = std::move(texts);
  return Status::Ok();
}

// Uses find on both maps, since operator[] would insert empty entries and is not available in a
// const method.
bool FieldTexts::Find(const std::string& set_name, const std::string& code, rs255* result) const {
  auto set = sets_.find(set_name);
  if (set == sets_.end()) return false;
  auto entry = set->second.find(code);
  if (entry == set->second.end()) return false;
  *result = entry->second;
  return true;
}

bool FieldTexts::FindAny(const std::string& code, rs255* result) const {
  for (const auto& set : sets_) {
    if (Find(set.first, code, result)) return true;
  }
  return false;
}

}  // namespace xfr::archive_db
