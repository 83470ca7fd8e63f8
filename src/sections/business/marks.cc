#include "sections/business/marks.h"

#include <cstdio>
#include <pugixml.hpp>
#include <set>
#include <unordered_map>

#include "environment/bounded_xml.h"
#include "environment/environment.h"
#include "environment/failure_cause.h"
#include "environment/message_box.h"
#include "environment/text.h"
#include "platform/codepage.h"
#include "platform/file_housekeeper.h"
#include "platform/files.h"
#include "platform/ini_document.h"
#include "platform/process.h"
#include "records/table_definitions.h"
#include "sections/business/mark_sheet.h"

namespace xfr::sections {

std::string MarksChecksum(std::string_view content) {
  uint64_t hash = 14695981039346656037ull;
  for (char c : content) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  char text[48];
  std::snprintf(text, sizeof text, "%zx-%016llx", content.size(), static_cast<unsigned long long>(hash));
  return text;
}

bool IsSubKeyed(int16_t /*table*/) {
  return false;
}
std::string SubKeyOf(int16_t /*table*/) {
  return std::string();
}

namespace {

constexpr const char* kRoot = "ROOT";
// A writer's staged file lasts for moments, whichever workstation it runs on.
constexpr int64_t kStaleAfterSeconds = 3600;
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_ws_pcdata;
// Some thousand times the marks of a whole return.
constexpr size_t kMostMarkFileBytes = size_t{16} << 20;
// A mark file is three levels deep: anything deeper, or absurdly large, is an unreadable mark file.
constexpr XmlLimits kMarkFileLimits{3, kMostMarkFileBytes};

// XML cannot hold NUL and most control characters; they are written as blanks.
std::string ValueToXml(std::string_view value) {
  std::string text(value);
  for (char& c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 && c != '\t' && c != '\n' && c != '\r') c = ' ';
  }
  return platform::Cp1252ToUtf8(text);
}

bool IsRoot(const pugi::xml_node& node) {
  return node && std::string_view(node.name()) == kRoot;
}

bool IsTextField(const records::TableAreas& areas, int16_t table, int field) {
  const int base = areas.definitions().GetFieldDescriptor(table, field).BaseType();
  return records::IsTextBaseType(base) || base == records::kTypeDate || base == records::kTypeMemo;
}

}  // namespace

// The number of an element named prefix + at least three digits as the writer names it ("TAB015",
// "IP1000"); -1 for any other name, which no mark can select.
int CanonicalNumber(std::string_view name, std::string_view prefix) {
  if (name.substr(0, prefix.size()) != prefix) return -1;
  const std::string_view digits = name.substr(prefix.size());
  if (digits.size() < 3 || digits.size() > 9 || (digits.size() > 3 && digits[0] == '0')) return -1;
  int value = 0;
  for (char ch : digits) {
    if (ch < '0' || ch > '9') return -1;
    value = value * 10 + (ch - '0');
  }
  return value;
}

uint64_t FieldKey(int table, int field) {
  return (static_cast<uint64_t>(table) << 32) | static_cast<uint32_t>(field);
}

// The name prefix + the number with at least three digits.
std::string ElementName(const char* prefix, int number) {
  return prefix + ZeroPad(number, 3);
}

// The two documents of the current record. The current marks are a sheet when the file is in the plain
// layout (or there is none), else a tree with an index of its elements so that marking a field does not
// search its table element.
struct Marks::Documents {
  bool plain = true;
  MarkSheet sheet;  // over file_text
  pugi::xml_document current;
  pugi::xml_document previous;  // parsed from file_text when the force-data merge first asks for it
  bool previous_loaded = false;
  bool previous_parse_ok = false;
  bool previous_parsed = false;
  std::string file_text;  // the mark file as it was read: a save of the same text writes nothing

  // The untouched copy of the marks as read.
  const pugi::xml_document& Previous() {
    if (!previous_parsed) {
      previous_parsed = true;
      (void)LoadBoundedXml(previous, file_text, kParseOptions, kMarkFileLimits);
    }
    return previous;
  }

  std::unordered_map<int, pugi::xml_node> tables;       // table -> first TAB element of ROOT with its name
  std::unordered_map<uint64_t, pugi::xml_node> fields;  // table and field -> first in document order
  std::set<int> repeated;  // tables whose elements repeat a field or a table element: searched, never indexed

  void Index() {
    tables.clear();
    fields.clear();
    repeated.clear();
    // About one field per twenty characters of the file at most: no growing while indexing.
    fields.reserve(file_text.size() / 20 + 16);
    pugi::xml_node root = current.document_element();
    if (!IsRoot(root)) return;
    for (pugi::xml_node tab = root.first_child(); tab; tab = tab.next_sibling()) {
      if (tab.type() != pugi::node_element) continue;
      const int table = CanonicalNumber(tab.name(), "TAB");
      if (table < 0) continue;
      if (!tables.emplace(table, tab).second) repeated.insert(table);
      for (pugi::xml_node ip = tab.first_child(); ip; ip = ip.next_sibling()) {
        if (ip.type() != pugi::node_element) continue;
        const int field = CanonicalNumber(ip.name(), "IP");
        if (field >= 0 && !fields.emplace(FieldKey(table, field), ip).second) repeated.insert(table);
      }
    }
  }

  // The first element selected by /ROOT/TABnnn/IPnnn, in document order.
  pugi::xml_node FirstField(int table, int field) {
    if (repeated.count(table) == 0) {
      auto it = fields.find(FieldKey(table, field));
      return it == fields.end() ? pugi::xml_node() : it->second;
    }
    const std::string tab_name = ElementName("TAB", table);
    const std::string ip_name = ElementName("IP", field);
    for (pugi::xml_node tab = current.document_element().child(tab_name.c_str()); tab;
         tab = tab.next_sibling(tab_name.c_str())) {
      if (pugi::xml_node ip = tab.child(ip_name.c_str())) return ip;
    }
    return pugi::xml_node();
  }
};

Marks::Marks(Environment& env, const RunSettings& settings, RunFlags& flags, records::TableAreas& areas,
             MarkFileEntrySource entry)
    : env_(env), settings_(settings), flags_(flags), areas_(areas), entry_(std::move(entry)) {}

Marks::~Marks() {
  DiscardMarks();
  if (hook_installed_) areas_.SetForceDataMerge(nullptr);
}

void Marks::SetMarkSource(std::string_view text) {
  source_ = platform::UpperCp1252(TrimBlanks(text));
  source_utf8_ = platform::Cp1252ToUtf8(source_);
}

std::string Marks::MarkFolder(const MarkFileEntry& entry) const {
  const std::string archive = settings_.ArchiveNumber.empty() ? "001" : settings_.ArchiveNumber;
  if (source_ == kMarkSourceAccounting) return archive;
  return entry.FileLav ? *entry.FileLav : archive;
}

std::string Marks::MarkFilePath() {
  std::optional<MarkFileEntry> entry = entry_ ? entry_() : std::nullopt;
  if (!entry) return std::string();
  return entry->ArchiveDrive + entry->CompletePath + "\\ARCHIVI" + "\\" + MarkFolder(*entry) + "\\" + "COLORDATA" +
         areas_.GetKeyPadre(kRootTable) + ".XML";
}

void Marks::RemoveStaleTemporaryFiles() {
  std::optional<MarkFileEntry> entry = entry_ ? entry_() : std::nullopt;
  if (!entry) return;
  const std::string host =
      env_.HostPathOrEmpty(entry->ArchiveDrive + entry->CompletePath + "\\ARCHIVI\\" + MarkFolder(*entry));
  if (!host.empty()) (void)platform::RemoveStaleStagedFiles(host, "COLORDATA", kStaleAfterSeconds);
}

int Marks::FinishStagedMarks(const std::string& target) {
  if (!journal_) return 0;
  for (const std::string& staged : landed_) journal_->Forget(staged);
  landed_.clear();
  const std::vector<StagedMark> pending = journal_->Pending(target);
  if (pending.empty()) return 0;  // the usual case, on every return opened
  int finished = 0;
  const std::string workstation = platform::HostName();
  for (const StagedMark& mark : pending) {
    const std::string staged = env_.HostPathOrEmpty(mark.staged);
    const std::string host_target = env_.HostPathOrEmpty(mark.target);
    if (staged.empty() || host_target.empty()) continue;  // a drive this workstation does not map
    const int64_t age = platform::SecondsSinceChange(staged);
    const bool present = age >= 0;
    // At the start, only files whose writer is gone: another workstation may be between commit and rename.
    const bool writer_gone = (mark.workstation == workstation &&
                              (mark.pid == platform::ProcessId() || !platform::ProcessRunning(mark.pid))) ||
                             age >= kStaleAfterSeconds;
    if (present && target.empty() && !writer_gone) continue;
    std::string content;
    if (present) {
      if (platform::ReadWholeFile(staged, &content).ok() && MarksChecksum(content) == mark.checksum &&
          platform::CommitStagedFile(staged, host_target).ok()) {
        ++finished;
      } else {
        platform::DiscardStagedFile(staged);
      }
    }
    journal_->Forget(mark.staged);
  }
  return finished;
}

bool Marks::OpenMarks(bool with_previous) {
  DiscardMarks();
  docs_ = std::make_unique<Documents>();
  std::string content;
  const std::string path = MarkFilePath();
  // The caller holds the return: no other writer is between commit and rename of this mark file.
  if (!path.empty() && !read_only_) FinishStagedMarks(path);
  const std::string host = path.empty() ? std::string() : env_.HostPathOrEmpty(path);
  const auto kept = kept_marks_.find(host);
  if (kept != kept_marks_.end()) content = kept->second;
  const bool read = !host.empty() && (kept != kept_marks_.end() ||
                                      platform::ReadWholeFile(host, &content, kMarkFileLimits.most_bytes).ok());
  bool loaded = false;
  if (read) {
    Documents& d = *docs_;
    d.file_text = std::move(content);
    if (!d.file_text.empty() && d.sheet.Load(d.file_text)) {
      loaded = true;
    } else if (!d.file_text.empty()) {
      loaded = LoadBoundedXml(d.current, d.file_text, kParseOptions, kMarkFileLimits).ok;
      // An unreadable file is no document, as a missing one: the sheet serves it.
      d.plain = !loaded;
      d.Index();
    }
  }
  if (with_previous) {
    docs_->previous_loaded = true;
    // The same text with the same options parses alike: the copy is made only if the merge runs.
    docs_->previous_parse_ok = read && loaded;
  }
  return loaded;
}

void Marks::MarkField(records::ClsRs& rs, int field, bool only_if_valued) {
  const int16_t previous_table = areas_.current_table();
  const int16_t table = rs.NumTabella();
  areas_.SetCurrentTable(table);
  const std::string value = areas_.GetFieldText(table, field);
  if (!(only_if_valued && NullText(value))) {
    if (!docs_) docs_ = std::make_unique<Documents>();
    Documents& d = *docs_;
    if (d.plain) {
      d.sheet.Mark(table, field, value.empty() ? std::string() : ValueToXml(value), source_utf8_);
      areas_.SetCurrentTable(previous_table);
      return;
    }
    pugi::xml_node root = d.current.document_element();
    if (IsRoot(root)) {
      if (pugi::xml_node old = d.FirstField(table, field)) {
        old.parent().remove_child(old);
        d.fields.erase(FieldKey(table, field));
      }
    }
    if (!root) root = d.current.append_child(kRoot);
    if (IsRoot(root)) {
      auto tab = d.tables.find(table);
      if (tab == d.tables.end())
        tab = d.tables.emplace(table, root.append_child(ElementName("TAB", table).c_str())).first;
      pugi::xml_node ip = tab->second.append_child(ElementName("IP", field).c_str());
      if (!value.empty()) ip.text().set(ValueToXml(value).c_str());
      ip.append_attribute("from").set_value(source_utf8_.c_str());
      if (d.repeated.count(table) == 0) d.fields.emplace(FieldKey(table, field), ip);
    }
  }
  areas_.SetCurrentTable(previous_table);
}

namespace {

// Collects a saved document straight into a string.
class StringWriter : public pugi::xml_writer {
 public:
  explicit StringWriter(std::string* out) : out_(out) {}
  void write(const void* data, size_t size) override { out_->append(static_cast<const char*>(data), size); }

 private:
  std::string* out_;
};

}  // namespace

const std::string& Marks::LoadedMarksText() const {
  static const std::string kNone;
  return docs_ ? docs_->file_text : kNone;
}

std::string Marks::CurrentMarksText() const {
  if (!docs_) return std::string();
  if (docs_->plain) return docs_->sheet.Text();
  if (!docs_->current.document_element()) return std::string();
  std::string text;
  // About the size of the file it was read from.
  text.reserve(docs_->file_text.size() + 1024);
  StringWriter writer(&text);
  docs_->current.save(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
  return text;
}

void Marks::Warn(const std::string& path, const std::string& words, const char* cause_otherwise) {
  const std::string cause = CauseWithWords(platform::Cp1252ToUtf8(words), cause_otherwise);
  env_.box().Show(std::string(kMarksWriteWarning) + "\r\nFile: " + (path.empty() ? "(nessun percorso)" : path) + " - " +
                      platform::Utf8ToCp1252(cause),
                  kStyleOk | kIconWarning, 0);
}

bool Marks::PrepareMarks() {
  DiscardMarks();
  std::string text = CurrentMarksText();
  // Nothing to keep, or the file holds these marks already (a transfer repeated on the same input).
  if (text.empty() || text == docs_->file_text) return true;
  const std::string path = MarkFilePath();
  const std::string host = path.empty() ? std::string() : env_.HostPathOrEmpty(path);
  if (read_only_ && !host.empty()) {
    prepared_text_ = std::move(text);
    target_host_path_ = host;
    return true;
  }
  std::string staged;
  // The archive commit decides whether the file lands; a crash before the rename leaves the old file whole,
  // so the temporary file need not reach the disk before it. A fresh file made ahead saves making one now.
  const size_t host_slash = host.rfind('/');
  const std::string folder = host_slash == std::string::npos ? std::string() : host.substr(0, host_slash);
  const int fresh = folder.empty() ? -1 : files_.TakeFreshFile(folder);
  if (fresh >= 0) {
    const std::string name = files_.NextFreshName(folder, "COLORDATA");
    if (platform::StageFileInFreshFile(fresh, name, text).ok()) {
      staged = name;
    } else {
      // A folder where the unnamed files cannot be named: the files are made as they are written.
      files_.StopFreshFiles();
    }
  }
  if (host.empty()) {
    Warn(path, "", "percorso non raggiungibile su questo computer");
    return false;
  }
  if (Status stage = staged.empty() ? platform::StageFile(host, text, false, &staged) : Status::Ok(); !stage.ok()) {
    Warn(path, stage.message());
    return false;
  }
  // The staged file lies in the mark file's folder.
  const std::string staged_path = path.substr(0, path.rfind('\\') + 1) + staged.substr(staged.rfind('/') + 1);
  if (journal_ &&
      !journal_->Record({staged_path, path, MarksChecksum(text), platform::HostName(), platform::ProcessId()})) {
    platform::DiscardStagedFile(staged);
    Warn(path, "", "l'archivio non ha registrato il file preparato");
    return false;
  }
  prepared_host_path_ = std::move(staged);
  prepared_path_ = staged_path;
  target_host_path_ = host;
  prepared_text_ = std::move(text);
  return true;
}

bool Marks::CommitMarks() {
  if (read_only_) {
    if (!target_host_path_.empty()) kept_marks_[target_host_path_] = std::move(prepared_text_);
    DiscardMarks();
    return true;
  }
  if (prepared_host_path_.empty()) return true;
  Status status = platform::CommitStagedFileDeferringOld(prepared_host_path_, target_host_path_, files_);
  // Renamed or removed: either way the record of the staged file is done with.
  if (journal_) landed_.push_back(prepared_path_);
  prepared_host_path_.clear();
  prepared_path_.clear();
  target_host_path_.clear();
  if (!status.ok()) {
    Warn(MarkFilePath(), status.message());
    return false;
  }
  return true;
}

void Marks::DiscardMarks() {
  platform::DiscardStagedFile(prepared_host_path_);
  prepared_host_path_.clear();
  prepared_path_.clear();
  target_host_path_.clear();
  prepared_text_.clear();
}

bool Marks::SaveMarks() {
  return PrepareMarks() && CommitMarks();
}

void Marks::SetSnapshot(int16_t table, std::string record) {
  snapshots_.emplace();
  (*snapshots_)[std::to_string(table)] = std::move(record);
}

void Marks::DiscardSnapshots() {
  snapshots_.reset();
}

bool Marks::HasSnapshot(int16_t table) const {
  return snapshots_ && snapshots_->count(std::to_string(table)) > 0;
}

std::string Marks::MergeForcedFields(int16_t table) {
  if (!HasSnapshot(table) || !docs_ || !docs_->previous_loaded || !docs_->previous_parse_ok)
    return areas_.GetRecord(table);
  const int16_t previous_table = areas_.current_table();
  areas_.SetCurrentTable(table);
  const std::string snapshot = snapshots_->at(std::to_string(table));
  std::string result = areas_.GetRecord(table);
  areas_.LoadRecord(table, snapshot);
  // Only the flat layout exists: no table is sub-keyed.
  for (pugi::xml_node tab = docs_->Previous().document_element().first_child(); tab; tab = tab.next_sibling()) {
    if (tab.type() != pugi::node_element) continue;
    const std::string_view tab_name = tab.name();
    if (tab_name.size() < 3 || NumericValue(tab_name.substr(3)) != table) continue;
    for (pugi::xml_node ip = tab.first_child(); ip; ip = ip.next_sibling()) {
      if (ip.type() != pugi::node_element) continue;
      const std::string_view ip_name = ip.name();
      const int field = ip_name.size() < 2 ? 0 : ToInteger32(NumericValue(ip_name.substr(2)));
      const std::string old_value = platform::Utf8ToCp1252(ip.text().get());
      const double archive_number = areas_.GetFieldNumber(table, field);
      const std::string archive_text = areas_.GetFieldText(table, field);
      if (TrimBlanks(old_value) == TrimBlanks(archive_text)) continue;
      // The user changed the field after the previous transfer: the archive's value stays.
      areas_.LoadRecord(table, result);
      if (kept_observer_ && areas_.GetFieldText(table, field) != archive_text)
        kept_observer_(table, field, archive_text);
      if (IsTextField(areas_, table, field)) {
        areas_.SetFieldText(table, field, archive_text);
      } else {
        areas_.SetFieldNumber(table, field, archive_number);
      }
      result = areas_.GetRecord(table);
      areas_.LoadRecord(table, snapshot);
    }
  }
  areas_.ClearChanged(table);
  if (snapshot != result) areas_.MarkChanged(table);
  areas_.SetCurrentTable(previous_table);
  return result;
}

void Marks::InstallForceDataMerge() {
  hook_installed_ = true;
  areas_.SetForceDataMerge([this](int16_t table) {
    if (!flags_.InTransfer || !flags_.ForceData) return;
    std::string merged = MergeForcedFields(table);
    areas_.LoadRecord(table, merged);
  });
}

}  // namespace xfr::sections
