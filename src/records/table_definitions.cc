/*
 * Reads one set's XML definitions and its two binary field-vector files into arrays in memory,
 * then answers lookups by table, file, key, field and combo number. LoadTableDefinitions fills
 * files, keys, segments, the table tree, combos and field texts; LoadFieldVectors fills the
 * descriptors and their index by table. Both may be called again for another set, whose entries
 * join those already held. A mandatory file that cannot be loaded, or an entry that is rejected,
 * goes through Fatal. The lookups return pointers, references or spans into the arrays, so a later
 * LoadTableDefinitions can invalidate them by growing an array.
 */
#include "records/table_definitions.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "environment/bounded_xml.h"
#include "environment/environment.h"
#include "environment/messages.h"
#include "environment/settings_files.h"
#include "environment/text.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/ini_document.h"
#include "records/binary_fields.h"

namespace xfr::records {
namespace {

// Highest table number the field vectors can describe. The index arrays have 1000 entries
// addressed directly by table number, so 999 is their last valid index and raising this value
// means enlarging them too.
constexpr int kIliTables = 999;

// An absent attribute reads as empty text, because pugixml gives an empty value for it. Converting
// to Windows-1252 here makes one byte one character, so the later cuts to a width cannot split a
// character.
std::string Attribute(const pugi::xml_node& node, const char* name) {
  return platform::Utf8ToCp1252(node.attribute(name).value());
}

// Trimmed, then cut to `width` characters (0: no cut).
std::string Field(const pugi::xml_node& node, const char* name, size_t width = 0) {
  std::string text = TrimBlanks(Attribute(node, name));
  if (width > 0 && text.size() > width) text.resize(width);
  return text;
}

std::string Upper(std::string text) { return platform::UpperCp1252(text); }

int16_t Number16(const pugi::xml_node& node, const char* name) {
  return ToInteger16(NumericValue(Attribute(node, name)));
}

// Left-justified in exactly `width` characters.
std::string Padded(std::string text, size_t width) {
  text.resize(width, ' ');
  return text;
}

// The first attribute of `names` that the element lacks, or nullptr.
const char* MissingAttribute(const pugi::xml_node& node, std::initializer_list<const char*> names) {
  // An attribute that is present but empty counts as present; just its absence is reported.
  for (const char* name : names)
    if (!node.attribute(name)) return name;
  return nullptr;
}

}  // namespace

// Folds the type-code ranges onto one base type: 51 to 99 lose 50, 101 to 199 lose 100, and codes
// above 200 lose 200. So 60 gives 10, while 104 and 204 both give 4. Codes below 50 come back as
// they are.
int BaseType(int type_code) {
  if (type_code < 50) return type_code;
  if (type_code == 50 || type_code == 100 || type_code == 200) return 0;
  if (type_code < 100) return type_code - 50;
  if (type_code < 200) return type_code - 100;
  return type_code - 200;
}

bool IsCodedType(int type_code) { return type_code >= 101 && type_code <= 199; }

// Expects a result of BaseType, not a raw type code: 104 is no text type here, but its base type 4
// is.
bool IsTextBaseType(int base_type) {
  return base_type == 1 || base_type == 2 || base_type == 4 || base_type == 10;
}

// Turns a combo value from its XML text into the bytes a field of that type stores. Doubles are
// rounded to 7 decimals before encoding. A type not listed keeps the text unchanged, blanks
// included.
std::string ComboStoredForm(std::string_view value, int field_type) {
  switch (field_type) {
    case kTypeInt16: return EncodeInt16(ToInteger16(NumericValue(value)));
    case kTypeSingle: return EncodeSingle(static_cast<float>(NumericValue(value)));
    case kTypeDouble:
    case kTypeDoubleRounded: return EncodeDouble(RoundTo7Decimals(NumericValue(value)));
    case kTypeInt32: return EncodeInt32(ToInteger32(NumericValue(value)));
    default: return std::string(value);
  }
}

TableDefinitions::TableDefinitions(Environment& env) : env_(env) { Reset(); }

// Each array starts with one blank element, so that file and table numbers can index their arrays
// directly from 1 and the range checks can start at 1. The field vectors are not touched here.
void TableDefinitions::Reset() {
  files_.assign(1, DesFile{});
  keys_.assign(1, DesKey{});
  segs_.assign(1, DesSeg{});
  tree_.assign(1, DesTree{});
  combos_.assign(1, ComboEntry{});
  field_texts_.clear();
  key_index_.clear();
}

// Shows the text, runs the shutdown steps and hands the same text back as an error, so callers can
// write "return Fatal(...)". Nothing already stored is rolled back.
Status TableDefinitions::Fatal(const std::string& text) {
  env_.box().Show(text, kIconError, 0);
  env_.FatalShutdown();
  return Status::Error(text);
}

// An empty drive means the current one. BasePath is joined straight to the drive with no separator
// between them, and the closing backslash lets callers append a bare file name.
std::string TableDefinitions::Folder(const std::string& drive, const RunSettings& settings) const {
  std::string d = drive;
  if (d.empty()) d = std::string(1, static_cast<char>(CurrentDriveLetter(env_))) + ":";
  return d + settings.BasePath + "\\";
}

namespace {

// Loads one definition document; on failure `error` holds the text that ends the loading.
bool LoadDocument(Environment& env, const std::string& windows_path, pugi::xml_document* doc,
                  std::string* error) {
  std::string host;
  Status status = env.ToHost(windows_path, &host);
  if (!status.ok()) {
    *error = status.message();
    return false;
  }
  // A folder bearing the file's name is reported as not found, just like a missing file.
  if (!platform::PathExists(host) || platform::IsFolder(host)) {
    *error = "File " + windows_path + " non trovato.";
    return false;
  }
  XmlLoad parsed = LoadBoundedXmlFile(*doc, host, pugi::parse_default | pugi::parse_ws_pcdata);
  if (parsed.missing) {
    *error = parsed.error + ": " + windows_path;
    return false;
  }
  if (!parsed.ok) {
    *error = "File " + windows_path + " non valido.";
    return false;
  }
  return true;
}

std::string MissingText(const char* attribute, const char* element, const std::string& id,
                        const std::string& path) {
  return "Attributo " + std::string(attribute) + " mancante nell'elemento " + element + " " + id + " del file " +
         path;
}

}  // namespace

Status TableDefinitions::LoadTableDefinitions(const std::string& set, const std::string& drive,
                                              const RunSettings& settings) {
  const std::string folder = Folder(drive, settings);
  // Just the first call clears the arrays; later calls add their set to what is there. The flag is
  // raised before any file is read, so a load that fails does not make the next call start afresh.
  if (!definitions_started_) {
    Reset();
    definitions_started_ = true;
  }
  const std::string fil_path = folder + "FIL_" + set + ".XML";
  const std::string ind_path = folder + "IND_" + set + ".XML";
  const std::string tab_path = folder + "TAB_" + set + ".XML";
  pugi::xml_document fil, ind, tab;
  std::string error;
  // The three mandatory documents are parsed before any entry is stored, so an absent or malformed
  // one adds no entries. The || chain stops at the first failure, and that is the one reported.
  if (!LoadDocument(env_, fil_path, &fil, &error) || !LoadDocument(env_, ind_path, &ind, &error) ||
      !LoadDocument(env_, tab_path, &tab, &error))
    return Fatal(error);

  // The segment count of a file comes from the first FILE element of the IND file with its ID.
  std::unordered_map<std::string, int16_t> segment_counts;
  for (const pugi::xpath_node& node : ind.select_nodes("//FILE")) {
    std::string id = Attribute(node.node(), "ID");
    if (segment_counts.count(id) != 0) continue;
    // Counts the SEG elements at any depth below FILE, which makes it the sum over all keys of the
    // file, not the segments of one key.
    int16_t count = static_cast<int16_t>(node.node().select_nodes(".//SEG").size());
    segment_counts.emplace(id, count);
  }

  for (const pugi::xpath_node& node : fil.select_nodes("//FILE")) {
    const pugi::xml_node e = node.node();
    const std::string id = Field(e, "ID");
    if (const char* missing = MissingAttribute(e, {"ID", "DB", "NAME", "COMP", "VAR", "KEY", "PAGE", "RECLEN",
                                                    "FIXLEN", "PATH", "OPEN", "MINV", "ACTV", "CHKV", "YEAR_DB",
                                                    "PREFIX_TAB"}))
      return Fatal(MissingText(missing, "FILE", id, fil_path));
    int16_t index = Number16(e, "ID");
    if (index < 1) return Fatal("Errore nel caricamento elemento Num " + std::to_string(index) + " del file " + fil_path);
    // The file number is the array index. Numbers skipped by the document stay as blank entries,
    // and a number met again, in this set or a later one, overwrites the earlier entry.
    if (static_cast<size_t>(index) >= files_.size()) files_.resize(static_cast<size_t>(index) + 1);
    DesFile& f = files_[static_cast<size_t>(index)];
    f.code = Field(e, "ID", 3);
    f.DB = Number16(e, "DB");
    f.NAME = Field(e, "NAME", 12);
    f.COMP = Upper(Field(e, "COMP", 1));
    f.VAR = Upper(Field(e, "VAR", 1));
    f.KEY = Number16(e, "KEY");
    f.PAGE = Number16(e, "PAGE");
    f.RECLEN = Number16(e, "RECLEN");
    f.FIXLEN = Number16(e, "FIXLEN");
    // The match is on the ID text, not its number: "18" in one document and "018" in the other
    // would leave the count at 0.
    auto count = segment_counts.find(f.code);
    f.SegmentCount = count == segment_counts.end() ? 0 : count->second;
    f.PATH = Field(e, "PATH", 3);
    f.OPEN = Number16(e, "OPEN");
    f.MINV = static_cast<char>(Number16(e, "MINV"));
    f.ACTV = static_cast<char>(Number16(e, "ACTV"));
    f.CHKV = Upper(Attribute(e, "CHKV")) == "S";
    f.YEAR_DB = Field(e, "YEAR_DB", 4);
    f.PREFIX_TAB = Field(e, "PREFIX_TAB", 3);
  }

  for (const pugi::xpath_node& node : ind.select_nodes("//FILE")) {
    const pugi::xml_node fe = node.node();
    const std::string file_id = Field(fe, "ID");
    for (const pugi::xml_node ke : fe.children("KEY")) {
      const std::string key_id = Field(ke, "ID");
      if (!ke.attribute("ID")) return Fatal(MissingText("ID", "KEY", file_id, ind_path));
      DesKey key;
      // The code is built from fixed places: three characters of file ID, two of key ID, then
      // "00". File "035" with key "01" gives "0350100". The index entry made below cuts the
      // numbers back out of those places, so the IDs need their leading zeros.
      key.code = file_id + key_id + "00";
      int total = 0, count = 0;
      for (const pugi::xml_node se : ke.children("SEG")) {
        if (const char* missing = MissingAttribute(se, {"ID", "POS", "LEN", "ATTR", "TYPE"}))
          return Fatal(MissingText(missing, "SEG", file_id + key_id, ind_path));
        DesSeg seg;
        seg.code = file_id + key_id + Field(se, "ID");
        seg.POS = Number16(se, "POS");
        seg.LEN = Number16(se, "LEN");
        seg.ATTR = Number16(se, "ATTR");
        seg.TYPE = Number16(se, "TYPE");
        // The segments of one key are pushed one after another, so the first index and the count
        // are enough to find them. A key without SEG elements has count 0, which KeySegments tests
        // before using FirstSegment.
        if (count == 0) key.FirstSegment = static_cast<int>(segs_.size());
        segs_.push_back(std::move(seg));
        total += segs_.back().LEN;
        ++count;
      }
      // For segments of LEN 4, 3 and 4, as in the key "0012" + "035" + "0001", the count is 3 and
      // the total length 11.
      key.SegmentCount = static_cast<int16_t>(count);
      key.TotalLength = static_cast<int16_t>(total);
      // Must run before the push_back, while keys_.size() is still the index the key is about to
      // get. emplace keeps an existing entry, so for a repeated file and key number FindKey goes
      // on returning the first one loaded.
      key_index_.emplace(KeyIndexOf(std::atoi(key.code.substr(0, 3).c_str()), std::atoi(key.code.substr(3, 2).c_str())),
                         static_cast<int>(keys_.size()));
      keys_.push_back(std::move(key));
    }
  }

  for (const pugi::xpath_node& node : tab.select_nodes("//TAB")) {
    const pugi::xml_node e = node.node();
    const std::string id = Field(e, "ID");
    if (const char* missing = MissingAttribute(e, {"ID", "FILE", "DB", "PADRE", "LEN", "DEF", "MAXMOV", "TXT",
                                                    "T_MEMO", "SKIPCMBVALUE"}))
      return Fatal(MissingText(missing, "TAB", id, tab_path));
    int16_t t = Number16(e, "ID");
    if (t < 1)
      return Fatal("Errore nel caricamento elemento Num " + std::to_string(t) + " del file " + tab_path);
    if (static_cast<size_t>(t) >= tree_.size()) tree_.resize(static_cast<size_t>(t) + 1);
    // A nonzero FILE marks a table number as taken, within this set or by one loaded earlier.
    // Entries created merely as gaps, or as the parent of a table read sooner, still have FILE 0
    // and may be filled.
    if (tree_[static_cast<size_t>(t)].FILE != 0)
      return Fatal("Errore nel caricamento elemento Num " + std::to_string(t) + " del file " + tab_path);
    DesTree& d = tree_[static_cast<size_t>(t)];
    d.FILE = Number16(e, "FILE");
    d.DB = Number16(e, "DB");
    d.PADRE = Number16(e, "PADRE");
    d.LEN = Number16(e, "LEN");
    d.DEF = Field(e, "DEF", 2);
    d.MAXMOV = Number16(e, "MAXMOV");
    d.TXT = Field(e, "TXT", 1);
    d.T_MEMO = Number16(e, "T_MEMO");
    d.SKIPCMBVALUE = Field(e, "SKIPCMBVALUE", 1);
    d.ID_RACC = e.attribute("ID_RACC") ? Field(e, "ID_RACC") : std::string();
    // Copied out because the resize below can move the elements and leave d dangling; d must not
    // be used after it. The resize is needed when a child comes before its parent in the document.
    const int16_t padre = d.PADRE;
    if (padre > 0) {
      if (static_cast<size_t>(padre) >= tree_.size()) tree_.resize(static_cast<size_t>(padre) + 1);
      if (tree_[static_cast<size_t>(padre)].FirstChild == 0) tree_[static_cast<size_t>(padre)].FirstChild = t;
    }
  }

  // Siblings are linked by ascending table number, whatever the document order.
  std::unordered_map<int16_t, int16_t> last_child;
  // Walks the whole tree, earlier sets included, so a table added between two siblings is linked
  // in. Children 12, 35 and 40 of one parent get the next links 12 to 35 to 40 and the matching
  // previous links. last_child holds the highest-numbered child met so far for each parent.
  for (size_t i = 1; i < tree_.size(); ++i) {
    int16_t padre = tree_[i].PADRE;
    if (padre <= 0) continue;
    auto it = last_child.find(padre);
    if (it != last_child.end()) {
      tree_[static_cast<size_t>(it->second)].NextSibling = static_cast<int16_t>(i);
      tree_[i].PreviousSibling = it->second;
      it->second = static_cast<int16_t>(i);
    } else {
      last_child.emplace(padre, static_cast<int16_t>(i));
    }
  }

  const std::string cmb_path = folder + "CMB_" + set + ".XML";
  std::string cmb_host = env_.HostPathOrEmpty(cmb_path);
  pugi::xml_document cmb;
  // The combo file is optional: if it is absent or cannot be parsed, loading goes on without
  // combos from this set and no message is shown.
  if (!cmb_host.empty() && platform::PathExists(cmb_host) &&
      LoadBoundedXmlFile(cmb, cmb_host, pugi::parse_default | pugi::parse_ws_pcdata).ok) {
    size_t before = combos_.size();
    for (const pugi::xpath_node& node : cmb.select_nodes("//Combo")) {
      const pugi::xml_node e = node.node();
      ComboEntry c;
      // Has to match the key FindCombo builds, three digits of table and three of field: table 35,
      // field 7 is "035007".
      c.key = Padded(Field(e, "Ilin") + Field(e, "Ip"), 6);
      c.FieldName = Padded(Attribute(e, "FieldName"), 20);
      c.DescrField = Padded(Attribute(e, "DescrField"), 40);
      c.DescrTable = Padded(Attribute(e, "DescrTable"), 40);
      double type = std::trunc(NumericValue(Attribute(e, "FieldType")));
      // Clamped before the cast, since converting a double outside the target's range is undefined
      // in C++. The type has to be set before the values are split, because their stored form
      // depends on it.
      c.FieldType = static_cast<int16_t>(std::clamp(type, -32768.0, 32767.0));
      c.DisableCheck = Attribute(e, "DisableCheck").substr(0, 1);
      std::string values = Attribute(e, "Values");
      // An empty attribute gives no values at all, but empty pieces between bars do count: "A||B"
      // gives three values and "A|" gives two, the last one empty.
      if (!values.empty()) {
        size_t start = 0;
        while (true) {
          size_t bar = values.find('|', start);
          std::string value = values.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
          c.values.push_back(ComboStoredForm(value, c.FieldType));
          if (bar == std::string::npos) break;
          start = bar + 1;
        }
      }
      combos_.push_back(std::move(c));
    }
    // FindCombo does a binary search, so the full list, earlier sets included, is sorted again
    // after an addition. Sorting starts at the second element to keep the blank one at index 0.
    if (combos_.size() > before)
      std::stable_sort(combos_.begin() + 1, combos_.end(),
                       [](const ComboEntry& a, const ComboEntry& b) { return a.key < b.key; });
  }

  // Optional: a set compiled before the texts were carried loads without them.
  const std::string dsc_host = env_.HostPathOrEmpty(folder + "DSC_" + set + ".XML");
  pugi::xml_document dsc;
  if (!dsc_host.empty() && platform::PathExists(dsc_host) && LoadBoundedXmlFile(dsc, dsc_host, pugi::parse_default).ok) {
    for (const pugi::xpath_node& node : dsc.select_nodes("/FIELDS/FIELD")) {
      const pugi::xml_node e = node.node();
      const int t = std::atoi(e.attribute("TAB").value()), p = std::atoi(e.attribute("IP").value());
      // Rows with numbers out of range are skipped without a message; atoi gives 0 for text
      // without digits, so those go too. The limit of 9999 keeps the combined number unique: table
      // 35, field 7 becomes 350007.
      if (t < 1 || t > kIliTables || p < 1 || p > 9999) continue;
      const std::string description = Field(e, "DESCR");
      field_texts_[t * 10000 + p] = description.empty() ? Field(e, "NAME") : description;
    }
  }

  // Reached just when the mandatory parts have loaded. The catalogue comes from the same folder
  // but carries no set name, so each set loaded from that folder reads the same file.
  LoadMessageCatalogue(env_, folder + "MESSAGGI.XML");
  loaded_ = true;
  return Status::Ok();
}

// VET holds 8-byte field descriptors. ILI holds 8 bytes per table: the index of its first
// descriptor, then its field count, both 32-bit. A start of 0 means the table is not described in
// this set.
Status TableDefinitions::LoadFieldVectors(const std::string& set, const std::string& drive,
                                          const RunSettings& settings) {
  const std::string folder = Folder(drive, settings);
  auto read = [&](const std::string& windows_path, std::string* bytes) {
    std::string host = env_.HostPathOrEmpty(windows_path);
    bytes->clear();
    // An empty file counts as unreadable and ends with the same message as a missing one.
    return !host.empty() && platform::ReadWholeFile(host, bytes).ok() && !bytes->empty();
  };
  const std::string vet_path = folder + "VET_" + set + ".TAB";
  const std::string ili_path = folder + "ILI_" + set + ".TAB";
  std::string vet, ili;
  if (!read(vet_path, &vet)) return Fatal("File " + vet_path + " non trovato");
  if (!read(ili_path, &ili)) return Fatal("File " + ili_path + " non trovato");

  std::array<std::pair<int32_t, int32_t>, 1000> pairs{};
  for (int t = 1; t <= kIliTables; ++t) {
    size_t offset = static_cast<size_t>(t - 1) * 8;
    // A short ILI file is accepted: the tables it does not reach keep the pair 0, 0.
    if (offset + 8 > ili.size()) break;
    pairs[static_cast<size_t>(t)] = {DecodeInt32(std::string_view(ili).substr(offset, 4)),
                                     DecodeInt32(std::string_view(ili).substr(offset + 4, 4))};
  }
  if (vector_sets_ == 0) {
    vectors_ = std::move(vet);
    vector_index_ = pairs;
  } else {
    // Starts in a later set count from the beginning of its own VET file, so they are moved by the
    // number of descriptors already held: with 500 loaded, a start of 1 becomes 501.
    const int32_t shift = static_cast<int32_t>(vectors_.size() / 8);
    // All tables are checked for a double description before any is changed, so a clash leaves the
    // vectors and their index as they were. That is why this is not merged with the loop below.
    for (int t = 1; t <= kIliTables; ++t) {
      if (pairs[static_cast<size_t>(t)].first == 0) continue;
      if (vector_index_[static_cast<size_t>(t)].first != 0)
        return Fatal("Errore caricamento del file " + ili_path + " Tabella n. " + std::to_string(t));
    }
    for (int t = 1; t <= kIliTables; ++t) {
      const auto& [start, count] = pairs[static_cast<size_t>(t)];
      if (start != 0) vector_index_[static_cast<size_t>(t)] = {start + shift, count};
    }
    vectors_ += vet;
  }
  // Raised last, after the data is in place; from then on a further call takes the appending
  // branch.
  ++vector_sets_;
  return Status::Ok();
}

void TableDefinitions::ReportRange(const char* name, int index) const {
  ShowMessage(env_, 90042, name, std::to_string(index));
}

// Shared range check of the table accessors: out of range shows message 90042 with the accessor's
// name and gives nullptr, which they turn into 0, false or empty text. With zero_allowed, table 0
// reads the blank first entry without a message. A gap inside the range is not reported either.
const DesTree* TableDefinitions::Checked(const char* name, int t, bool zero_allowed) const {
  if (t < (zero_allowed ? 0 : 1) || t > TreeCount()) {
    ReportRange(name, t);
    return nullptr;
  }
  return &tree_[static_cast<size_t>(t)];
}

// The quiet counterpart of Checked: a number out of range gives nullptr and no message, so it
// suits callers that are merely probing.
const DesTree* TableDefinitions::Tree(int t) const {
  if (t < 1 || t > TreeCount()) return nullptr;
  return &tree_[static_cast<size_t>(t)];
}

int16_t TableDefinitions::NRTABLEN(int t) const {
  const DesTree* d = Checked("g_aTree NRTABLEN", t, true);
  return d == nullptr ? 0 : d->LEN;
}

int16_t TableDefinitions::NRTABIDX(int t) const {
  const DesTree* d = Checked("g_aTree NRTABIDX", t, false);
  return d == nullptr ? 0 : d->FILE;
}

int16_t TableDefinitions::GETPADRE(int t) const {
  const DesTree* d = Checked("g_aTree GETPADRE", t, true);
  return d == nullptr ? 0 : d->PADRE;
}

int16_t TableDefinitions::NRTABMEMO(int t) const {
  const DesTree* d = Checked("g_aTree NRTABMEMO", t, false);
  return d == nullptr ? 0 : d->T_MEMO;
}

std::string TableDefinitions::SKIPCMBVALUE(int t) const {
  const DesTree* d = Checked("g_aTree SKIPCMBVALUE", t, false);
  return d == nullptr ? std::string() : d->SKIPCMBVALUE;
}

int32_t TableDefinitions::GETFLAGKEY(int t) const {
  const DesTree* d = Checked("g_aTree GETFLAGKEY", t, true);
  return d == nullptr ? 0 : ToInteger32(NumericValue(d->DEF));
}

// DEF is kept as text and read as a number whose bits are flags; either of the two movement flags
// is enough. IsMovementByPosition tests the second one alone.
bool TableDefinitions::TABMOV(int t) const {
  const DesTree* d = Checked("g_aTree TABMOV", t, true);
  if (d == nullptr) return false;
  int32_t flags = ToInteger32(NumericValue(d->DEF));
  return (flags & (kDefMovement | kDefMovementByPosition)) != 0;
}

bool TableDefinitions::IsMovementByPosition(int t) const {
  const DesTree* d = Checked("g_aTree TABMOV", t, true);
  return d != nullptr && (ToInteger32(NumericValue(d->DEF)) & kDefMovementByPosition) != 0;
}

bool TableDefinitions::IsTextTable(int t) const {
  const DesTree* d = Checked("g_aTree TABMOV", t, true);
  return d != nullptr && Upper(d->TXT) == "Y";
}

// Reports a bad index and returns nullptr, as do DesKeyAt and DesSegAt. FileOrEmpty, used by the
// File accessors, stays silent and answers with a blank entry instead.
const DesFile* TableDefinitions::DesFileAt(int i) const {
  if (i < 1 || i > FileCount()) {
    ReportRange("g_aDesFile", i);
    return nullptr;
  }
  return &files_[static_cast<size_t>(i)];
}

const DesKey* TableDefinitions::DesKeyAt(int i) const {
  if (i < 1 || i > KeyCount()) {
    ReportRange("g_aDesKey", i);
    return nullptr;
  }
  return &keys_[static_cast<size_t>(i)];
}

const DesSeg* TableDefinitions::DesSegAt(int i) const {
  if (i < 1 || i > SegCount()) {
    ReportRange("g_aDesSeg", i);
    return nullptr;
  }
  return &segs_[static_cast<size_t>(i)];
}

const DesFile& TableDefinitions::FileOrEmpty(int f) const {
  // Static, so the returned reference stays valid after the call.
  static const DesFile kNoFile;
  return (f >= 1 && f <= FileCount()) ? files_[static_cast<size_t>(f)] : kNoFile;
}

int16_t TableDefinitions::FileDB(int f) const { return FileOrEmpty(f).DB; }
std::string TableDefinitions::FileName(int f) const { return FileOrEmpty(f).NAME; }
int16_t TableDefinitions::FileKeys(int f) const { return FileOrEmpty(f).KEY; }
int16_t TableDefinitions::FileRecLen(int f) const { return FileOrEmpty(f).RECLEN; }
std::string TableDefinitions::FilePath(int f) const { return FileOrEmpty(f).PATH; }
int16_t TableDefinitions::FileOpenMode(int f) const { return FileOrEmpty(f).OPEN; }

const DesKey* TableDefinitions::FindKey(int f, int k) const {
  // Every record call asks for its key: a number, not a code text built on each call.
  auto it = key_index_.find(KeyIndexOf(f, k));
  // The map holds positions rather than pointers, because keys_ may move when another set is
  // loaded. An unknown file or key number gives nullptr without a message.
  return it == key_index_.end() ? nullptr : &keys_[static_cast<size_t>(it->second)];
}

// The segments come back in document order as a view into segs_, not a copy. An unknown key and a
// key without segments both give an empty span.
std::span<const DesSeg> TableDefinitions::KeySegments(int f, int k) const {
  const DesKey* key = FindKey(f, k);
  if (key == nullptr || key->SegmentCount == 0) return {};
  return std::span<const DesSeg>(segs_).subspan(static_cast<size_t>(key->FirstSegment),
                                                static_cast<size_t>(key->SegmentCount));
}

int16_t TableDefinitions::GetFieldCount(int t) const {
  if (t < 1 || t > kIliTables) return 0;
  return static_cast<int16_t>(vector_index_[static_cast<size_t>(t)].second);
}

// Gives a default descriptor when the place lies outside the loaded vectors. It does not compare p
// with the table's field count, so callers must check GetFieldCount first; a larger p would read
// whatever descriptor follows.
FieldDescriptor TableDefinitions::GetFieldDescriptor(int t, int p) const {
  FieldDescriptor d;
  if (t < 1 || t > kIliTables || p < 1) return d;
  // Worked out in 64 bits so that a large start cannot overflow. With start 1, field 3 lies at (1
  // + 3 - 1) * 8 = 24.
  int64_t offset = (static_cast<int64_t>(vector_index_[static_cast<size_t>(t)].first) + p - 1) * 8;
  if (offset < 0 || offset + 8 > static_cast<int64_t>(vectors_.size())) return d;
  std::string_view bytes = std::string_view(vectors_).substr(static_cast<size_t>(offset), 8);
  d.Ip = DecodeInt16(bytes.substr(1, 2));
  // The casts to unsigned matter where char is signed: a type code of 201 would otherwise read as
  // -55. Likewise a position of 40000 decodes as -25536 and the 16-bit cast brings it back.
  d.TypeCode = static_cast<uint8_t>(bytes[3]);
  d.Length = static_cast<uint8_t>(bytes[4]);
  d.Decimals = static_cast<uint8_t>(bytes[5]);
  d.Position = static_cast<uint16_t>(DecodeInt16(bytes.substr(6, 2)));
  return d;
}

std::string TableDefinitions::FieldText(int t, int p) const {
  // Same combined number as in loading. p must stay below 10000, or the sum runs into the numbers
  // of the next table.
  auto it = field_texts_.find(t * 10000 + p);
  return it == field_texts_.end() ? std::string() : it->second;
}

const ComboEntry* TableDefinitions::FindCombo(int t, int p) const {
  const std::string key = ZeroPad(t, 3) + ZeroPad(p, 3);
  // Starts at 1 to pass over the blank entry. With no combos loaded high is 0 and the loop does
  // not run. As low is at least 1, so is middle, and middle - 1 cannot wrap below zero in the
  // unsigned type.
  size_t low = 1, high = combos_.size() - 1;
  while (low <= high) {
    size_t middle = (low + high) / 2;
    const std::string& k = combos_[middle].key;
    if (k == key) return &combos_[middle];
    if (k < key) {
      low = middle + 1;
    } else {
      high = middle - 1;
    }
  }
  return nullptr;
}

}  // namespace xfr::records
