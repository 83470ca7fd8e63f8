/*
 * Turns a definition set into its seven files, five XML documents and two binary tables, and
 * writes them into one folder. Each XML builder fills a document of its own in the order of the
 * set's vectors and returns it as a string, while the two binary tables are built together because
 * ILI holds indexes into VET. The set is checked and all contents are built in memory before the
 * first write, so a rejected set leaves the folder untouched. A failed write stops the rest and
 * leaves the files already written in place.
 */
#include "records/definition_writer.h"

#include <pugixml.hpp>

#include <cstdint>
#include <sstream>
#include <utility>
#include <vector>

#include "environment/text.h"
#include "platform/codepage.h"
#include "platform/ini_document.h"

namespace xfr::records {
namespace {

// ILI has one entry for each table number from 1 to 999, described or not, so its size is fixed:
// 999 entries of 8 bytes, 7992 bytes.
constexpr int kIliTables = 999;

// The documents are declared as UTF-8, so every text passes through this conversion; a
// Windows-1252 byte above 0x7F put in as it is would make the file malformed. Markup characters
// are escaped by pugixml on saving.
void SetText(pugi::xml_node node, const char* name, const std::string& cp1252) {
  node.append_attribute(name).set_value(platform::Cp1252ToUtf8(cp1252).c_str());
}

void SetNumber(pugi::xml_node node, const char* name, long value) {
  node.append_attribute(name).set_value(std::to_string(value).c_str());
}

std::string Serialize(const pugi::xml_document& doc) {
  std::ostringstream out;
  doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
  return out.str();
}

// Returns the root element. The handle points into `doc`, which must outlive it. The declaration
// is appended first because XML allows it only at the very start.
pugi::xml_node NewDocument(pugi::xml_document* doc, const char* root) {
  pugi::xml_node decl = doc->append_child(pugi::node_declaration);
  decl.append_attribute("version") = "1.0";
  decl.append_attribute("encoding") = "UTF-8";
  return doc->append_child(root);
}

std::string FilText(const DefinitionSet& set) {
  pugi::xml_document doc;
  pugi::xml_node root = NewDocument(&doc, "FILES");
  for (const FileDef& f : set.files) {
    pugi::xml_node e = root.append_child("FILE");
    SetText(e, "ID", ZeroPad(f.id, 3));
    SetNumber(e, "DB", f.db);
    SetText(e, "NAME", f.name);
    SetText(e, "COMP", f.comp);
    SetText(e, "VAR", f.var);
    // Only a negative count falls back to the keys: -1 with two keys writes 2, while an explicit 0
    // is written as 0.
    SetNumber(e, "KEY", f.key_count >= 0 ? f.key_count : static_cast<long>(f.keys.size()));
    SetNumber(e, "PAGE", f.page);
    SetNumber(e, "RECLEN", f.reclen);
    // The same rule: with a record length of 120, -1 writes 120 and 0 writes 0.
    SetNumber(e, "FIXLEN", f.fixlen >= 0 ? f.fixlen : f.reclen);
    SetText(e, "PATH", f.path);
    SetNumber(e, "OPEN", f.open);
    SetNumber(e, "MINV", f.minv);
    SetNumber(e, "ACTV", f.actv);
    SetText(e, "CHKV", f.chkv);
    SetText(e, "YEAR_DB", f.year_db);
    SetText(e, "PREFIX_TAB", f.prefix_tab);
  }
  return Serialize(doc);
}

std::string IndText(const DefinitionSet& set) {
  pugi::xml_document doc;
  pugi::xml_node root = NewDocument(&doc, "FILES");
  for (const FileDef& f : set.files) {
    pugi::xml_node fe = root.append_child("FILE");
    // Formatted as in the FIL file, since the ID is what ties the two elements together. A file
    // without keys still gets its FILE element here.
    SetText(fe, "ID", ZeroPad(f.id, 3));
    for (const KeyDef& k : f.keys) {
      pugi::xml_node ke = fe.append_child("KEY");
      SetText(ke, "ID", ZeroPad(k.id, 2));
      for (const SegmentDef& s : k.segments) {
        pugi::xml_node se = ke.append_child("SEG");
        SetText(se, "ID", ZeroPad(s.id, 2));
        SetNumber(se, "POS", s.pos);
        SetNumber(se, "LEN", s.len);
        SetNumber(se, "ATTR", s.attr);
        SetNumber(se, "TYPE", s.type);
      }
    }
  }
  return Serialize(doc);
}

std::string TabText(const DefinitionSet& set) {
  pugi::xml_document doc;
  pugi::xml_node root = NewDocument(&doc, "TABS");
  for (const TableDef& t : set.tables) {
    // Such a table is left out of this file only; its fields still go to VET, ILI and DSC.
    if (!t.in_tab_file) continue;
    pugi::xml_node e = root.append_child("TAB");
    SetNumber(e, "ID", t.id);
    SetNumber(e, "FILE", t.file);
    SetNumber(e, "DB", t.db);
    SetNumber(e, "PADRE", t.padre);
    SetNumber(e, "LEN", t.len);
    SetNumber(e, "DEF", t.def);
    SetNumber(e, "MAXMOV", t.maxmov);
    SetText(e, "TXT", t.txt);
    SetNumber(e, "T_MEMO", t.t_memo);
    SetText(e, "SKIPCMBVALUE", t.skipcmbvalue);
    // An absent value and an empty one stay distinct: an empty text writes the attribute with no
    // content, no value writes no attribute.
    if (t.id_racc.has_value()) SetText(e, "ID_RACC", *t.id_racc);
  }
  return Serialize(doc);
}

std::string CmbText(const DefinitionSet& set) {
  pugi::xml_document doc;
  pugi::xml_node root = NewDocument(&doc, "Combos");
  for (const ComboDef& c : set.combos) {
    pugi::xml_node e = root.append_child("Combo");
    SetText(e, "Ilin", ZeroPad(c.ilin, 3));
    SetText(e, "Ip", ZeroPad(c.ip, 3));
    SetText(e, "FieldName", c.field_name);
    SetText(e, "DescrField", c.descr_field);
    SetText(e, "DescrTable", c.descr_table);
    SetNumber(e, "FieldType", c.field_type);
    SetText(e, "DisableCheck", c.disable_check);
    std::string values;
    // The separator goes before each value but the first: A, B and C give "A|B|C".
    for (size_t i = 0; i < c.values.size(); ++i) values += (i == 0 ? "" : "|") + c.values[i];
    SetText(e, "Values", values);
  }
  return Serialize(doc);
}

// The texts of the fields, for what names a field to a person (the change list): one FIELD per field with a
// name or a description.
std::string DscText(const DefinitionSet& set) {
  pugi::xml_document doc;
  pugi::xml_node root = NewDocument(&doc, "FIELDS");
  for (const TableDef& t : set.tables) {
    for (const FieldDef& f : t.fields) {
      if (f.name.empty() && f.description.empty()) continue;
      pugi::xml_node e = root.append_child("FIELD");
      SetText(e, "TAB", ZeroPad(t.id, 3));
      SetText(e, "IP", ZeroPad(f.ip, 3));
      SetText(e, "NAME", f.name);
      SetText(e, "DESCR", f.description);
    }
  }
  return Serialize(doc);
}

// Shifts give the lowest byte first whatever the host's byte order: 300 in 2 bytes becomes 0x2C
// 0x01.
void PutLittleEndian(std::string* out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out->push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

std::string Where(const DefinitionSet& set, const TableDef& t) {
  return "definition set " + set.name + ", table " + std::to_string(t.id);
}

// VET and ILI bytes, or an error naming the first value that the 8-byte descriptor cannot hold.
Status FieldVectors(const DefinitionSet& set, std::string* vet, std::string* ili) {
  // Indexed by table number: the table's first descriptor, counted in descriptors and not bytes,
  // and its number of fields. Tables without fields keep {0, 0}; slot 0 is not written out.
  std::vector<std::pair<uint32_t, uint32_t>> index(kIliTables + 1, {0, 0});
  vet->assign(8, '\0');  // descriptor 0: never used, a start of 0 means "not described"
  for (const TableDef& t : set.tables) {
    if (t.fields.empty()) continue;
    if (t.id < 1 || t.id > kIliTables) return Status::Error(Where(set, t) + ": table number outside 1-999");
    // Descriptor 0 is taken, so a real start is at least 1 and a non-zero start marks a table
    // already seen.
    if (index[static_cast<size_t>(t.id)].first != 0)
      return Status::Error(Where(set, t) + ": field vector given twice");
    // Must be taken before the table's descriptors are appended. A first table with 3 fields gets
    // {1, 3}; VET is then 32 bytes long, so the next table starts at 32 / 8 = 4.
    index[static_cast<size_t>(t.id)] = {static_cast<uint32_t>(vet->size() / 8),
                                        static_cast<uint32_t>(t.fields.size())};
    for (const FieldDef& f : t.fields) {
      std::string field = ", field " + std::to_string(f.ip);
      // The checks come before the casts below, which would drop the high bits without notice: a
      // length of 300 would be stored as 44.
      if (f.ip < 0 || f.ip > 0xFFFF) return Status::Error(Where(set, t) + field + ": field number outside 0-65535");
      if (f.type_code < 0 || f.type_code > 255) return Status::Error(Where(set, t) + field + ": type code outside 0-255");
      if (f.length < 0 || f.length > 255) return Status::Error(Where(set, t) + field + ": length outside 0-255");
      if (f.decimals < 0 || f.decimals > 255) return Status::Error(Where(set, t) + field + ": decimals outside 0-255");
      // With two units per character, the character at index 5 from 0 has position 10, and an odd
      // position would fall inside a character.
      if (f.position < 0 || f.position > 0xFFFF || f.position % 2 != 0)
        return Status::Error(Where(set, t) + field + ": position not even or outside 0-65534");
      // A zero byte comes first and fills the descriptor up to 8 bytes. Field 3 of type 1, length
      // 10, no decimals, position 4 gives 00 03 00 01 0A 00 04 00.
      vet->push_back('\0');
      PutLittleEndian(vet, static_cast<uint32_t>(f.ip), 2);
      vet->push_back(static_cast<char>(f.type_code));
      vet->push_back(static_cast<char>(f.length));
      vet->push_back(static_cast<char>(f.decimals));
      PutLittleEndian(vet, static_cast<uint32_t>(f.position), 2);
    }
  }
  ili->clear();
  // Starting at 1 puts the entry of table t at byte 8 * (t - 1), so table 35 is at 272.
  for (int t = 1; t <= kIliTables; ++t) {
    PutLittleEndian(ili, index[static_cast<size_t>(t)].first, 4);
    PutLittleEndian(ili, index[static_cast<size_t>(t)].second, 4);
  }
  return Status::Ok();
}

// Checks what the XML files need. The limit for tables is wider than in FieldVectors: a table
// without fields may have a number up to 32767, one with fields only up to 999.
Status CheckSet(const DefinitionSet& set) {
  if (set.name.empty()) return Status::Error("definition set without a name");
  for (const FileDef& f : set.files)
    if (f.id < 1 || f.id > 999)
      return Status::Error("definition set " + set.name + ", file " + std::to_string(f.id) + ": outside 1-999");
  for (const TableDef& t : set.tables)
    if (t.id < 1 || t.id > 32767) return Status::Error(Where(set, t) + ": table number outside 1-32767");
  return Status::Ok();
}

}  // namespace

Status WriteDefinitionSet(const DefinitionSet& set, const std::string& host_folder) {
  Status status = CheckSet(set);
  if (!status.ok()) return status;
  std::string vet, ili;
  status = FieldVectors(set, &vet, &ili);
  if (!status.ok()) return status;

  std::vector<std::pair<std::string, std::string>> files = {
      {"FIL_" + set.name + ".XML", FilText(set)},
      {"IND_" + set.name + ".XML", IndText(set)},
      {"TAB_" + set.name + ".XML", TabText(set)},
      {"VET_" + set.name + ".TAB", vet},
      {"ILI_" + set.name + ".TAB", ili},
      // Written also without combos (an empty list), so that a list from an earlier compile never survives.
      {"CMB_" + set.name + ".XML", CmbText(set)},
      {"DSC_" + set.name + ".XML", DscText(set)},
  };
  for (const auto& [name, content] : files) {
    status = platform::WriteWholeFile(host_folder + "/" + name, content);
    if (!status.ok()) return status;
  }
  return Status::Ok();
}

}  // namespace xfr::records
