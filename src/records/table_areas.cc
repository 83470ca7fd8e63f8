/*
 * Keeps one storage and one record buffer per table number and moves fields between their stored
 * form and numbers or texts. CreateAreas must run first; after it, operations find their buffer by
 * table number through Buffer and index_. A field access makes its table current for the call,
 * checks the field number, then decodes or encodes, and writes by field number end in WriteField,
 * which sets the change flags. Comparisons of record texts use two scratch buffers and a cached
 * field list, so the areas keep their contents.
 */
#include "records/table_areas.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "environment/environment.h"
#include "environment/messages.h"
#include "environment/text.h"
#include "records/binary_fields.h"
#include "records/record_keys.h"

namespace xfr::records {
namespace {

// CreateAreas adds the step and the destructor removes it by this name, so both must use the same
// one.
constexpr const char* kReleaseStep = "ReleaseAreas";

bool IsFieldTextType(int base) {
  return IsTextBaseType(base) || base == kTypeDate || base == kTypeMemo;
}

}  // namespace

TableAreas::TableAreas(Environment& env, TableDefinitions& definitions, ComboCheck* combo_check)
    : env_(env), definitions_(definitions), combo_check_(combo_check) {
  detached_.Init(&detached_storage_, 0, 0, 0, 0);
}

TableAreas::~TableAreas() {
  // The step refers to this object; it must not outlive it, released or not.
  if (release_step_registered_) env_.shutdown_steps().Remove(kReleaseStep);
}

void TableAreas::CreateAreas() {
  if (created()) return;
  areas_.reserve(kAreaTables.size());
  for (int16_t t : kAreaTables) {
    // Each Area sits on the heap, so the storage address given to Init stays the same when areas_
    // grows.
    auto area = std::make_unique<Area>();
    int16_t length = definitions_.NRTABLEN(t);
    area->storage.assign(static_cast<size_t>(std::max<int16_t>(length, 0)) * 2, '\0');
    area->rs.Init(&area->storage, length, t, definitions_.GetFieldCount(t), 0);
    area->rs.SetComboCheck(combo_check_);
    area->rs.SetNumBuffer(1);
    areas_.push_back(std::move(area));
    // Taken after push_back, so the value is the position plus 1: table 1 gets 1, table 11 gets 2,
    // and 0 is left to mean no area.
    index_[static_cast<size_t>(t)] = static_cast<int16_t>(areas_.size());
  }
  env_.shutdown_steps().Add(kShutdownReleaseAreas, kReleaseStep, [this] { ReleaseAreas(); });
  release_step_registered_ = true;
}

void TableAreas::SetTextOptions(bool ucase, bool no_write_zero) {
  for (auto& area : areas_) {
    if (ucase) area->rs.SetUcaseString(true);
    if (no_write_zero) area->rs.SetNoWriteZero(true);
  }
}

// Buffers are released while their storage still exists, then the areas go. Zeroing index_
// matters: a leftover entry would send Buffer into the emptied vector.
void TableAreas::ReleaseAreas() {
  for (auto& area : areas_) area->rs.Release();
  areas_.clear();
  index_.fill(0);
}

bool TableAreas::HasArea(int16_t t) const {
  return t > 0 && static_cast<size_t>(t) < index_.size() && index_[static_cast<size_t>(t)] != 0;
}

ClsRs& TableAreas::Buffer(int16_t t) {
  if (HasArea(t)) return areas_[static_cast<size_t>(index_[static_cast<size_t>(t)] - 1)]->rs;
  env_.box().Show("Area della tabella " + ZeroPad(t, 3) + " non presente", kIconError, 0);
  env_.FatalShutdown();
  // Reached only when the shutdown hook returns: an empty buffer that no write can reach past.
  detached_.Release();
  detached_storage_.clear();
  detached_.Init(&detached_storage_, 0, t, 0, 0);
  return detached_;
}

// Asks HasArea before Buffer, so an unknown number gives nullptr instead of the fatal message.
// Anything but three digits is refused; "035" adds up as 0, 3, 35.
ClsRs* TableAreas::FindBuffer(std::string_view three_digits) {
  if (three_digits.size() != 3) return nullptr;
  int t = 0;
  for (char c : three_digits) {
    if (c < '0' || c > '9') return nullptr;
    t = t * 10 + (c - '0');
  }
  return HasArea(static_cast<int16_t>(t)) ? &Buffer(static_cast<int16_t>(t)) : nullptr;
}

void TableAreas::ClearRecord(int16_t t) {
  Buffer(t).SetValue("");
}
void TableAreas::ClearPosition(int16_t t) {
  Buffer(t).SetBtrRecIdx(std::string(4, '\0'));
}
void TableAreas::ClearChanged(int16_t t) {
  Buffer(t).SetAreaUpd(false);
}

void TableAreas::ClearArea(int16_t t) {
  ClearRecord(t);
  ClearPosition(t);
  ClearChanged(t);
}

void TableAreas::MarkChanged(int16_t t) {
  Buffer(t).SetAreaUpd(true);
}
void TableAreas::MarkInserted(int16_t t) {
  Buffer(t).SetAreaIns(true);
}

bool TableAreas::IsChanged(int16_t t) {
  if (force_data_merge_) force_data_merge_(t);
  return Buffer(t).AreaUpd();
}

bool TableAreas::HasPosition(int16_t t) {
  return Buffer(t).BtrRecIdx() != std::string(4, '\0');
}
std::string TableAreas::GetPosition(int16_t t) {
  return Buffer(t).BtrRecIdx();
}
void TableAreas::SetPosition(int16_t t, std::string_view position) {
  Buffer(t).SetBtrRecIdx(position);
}
std::string TableAreas::GetRecord(int16_t t) {
  return Buffer(t).Value();
}

void TableAreas::LoadRecord(int16_t t, std::string_view text) {
  ClsRs& rs = Buffer(t);
  if (!text.empty() && static_cast<int>(text.size()) != definitions_.NRTABLEN(t) && !definitions_.IsTextTable(t))
    ShowMessage(env_, 90004, std::to_string(t));
  rs.SetValue(text);
}

void TableAreas::LoadRecordFitted(int16_t t, std::string_view text, int n) {
  std::string fitted(text.substr(0, static_cast<size_t>(std::max(n, 0))));
  fitted.resize(static_cast<size_t>(std::max(n, 0)), '\0');
  Buffer(t).SetValue(fitted);
}

std::string TableAreas::RecordSlice(int16_t t, int start, int n) {
  std::string_view record = Buffer(t).Record();
  // A start equal to the size still reads the last character, while one further on could make
  // substr throw. A slice running over the end comes back shorter than n.
  if (start < 1 || n <= 0 || static_cast<size_t>(start) > record.size()) return std::string();
  return std::string(record.substr(static_cast<size_t>(start - 1), static_cast<size_t>(n)));
}

void TableAreas::WriteSlice(int16_t t, int start, int n, std::string_view text) {
  if (start < 1 || n <= 0) return;
  Buffer(t).WriteChars(start - 1, text.substr(0, static_cast<size_t>(n)));
}

std::string TableAreas::GetKeyPadre(int16_t t) {
  return Buffer(t).KeyPadre();
}
void TableAreas::SetKeyPadre(int16_t t, std::string key) {
  Buffer(t).SetKeyPadre(std::move(key));
}
std::string TableAreas::GetKeyCustom(int16_t t) {
  return Buffer(t).KeyCustom();
}
void TableAreas::SetKeyCustom(int16_t t, std::string key) {
  Buffer(t).SetKeyCustom(std::move(key));
}
std::string TableAreas::GetKeyMov(int16_t t) {
  return Buffer(t).KeyMov();
}
void TableAreas::SetKeyMov(int16_t t, std::string key) {
  Buffer(t).SetKeyMov(std::move(key));
}

void TableAreas::SetMovementNumber(int16_t t, long n) {
  Buffer(t).SetKeyMov(ZeroPad(n, MovementSegment(definitions_, t).second));
}

int32_t TableAreas::GetLenBuffer(int16_t t) {
  return Buffer(t).LenBuffer();
}

void TableAreas::NewRecord(int16_t t) {
  // Set before TableKey, which builds the key of the current table, and not put back afterwards,
  // so t stays current for the caller.
  current_table_ = t;
  ClsRs& rs = Buffer(t);
  int16_t length = definitions_.NRTABLEN(t);
  std::string text = "I" + std::string(static_cast<size_t>(std::max(length - 1, 0)), '\0');
  const int16_t file = definitions_.NRTABIDX(t);
  std::span<const DesSeg> segments = definitions_.KeySegments(file, 1);
  if (!segments.empty()) {
    std::string key = TableKey(*this, 1);
    const DesKey* key1 = definitions_.FindKey(file, 1);
    key.resize(static_cast<size_t>(std::max<int16_t>(key1->TotalLength, 0)), '\0');
    size_t at = static_cast<size_t>(std::max(segments.front().POS - 1, 0));
    // Replaces as many characters as it inserts, so the record keeps its length; a key that would
    // run over the end is cut. With POS 2 the key starts at offset 1, right after the "I".
    if (at < text.size()) text.replace(at, std::min(key.size(), text.size() - at), key, 0, text.size() - at);
  }
  rs.SetValue(text);
}

bool TableAreas::ReadField(int16_t t, int p, double* number, std::string* text) {
  // FieldInRange and the buffer lookup work on current_table_, so it is switched here and put back
  // whether or not the field could be read.
  const int16_t previous = current_table_;
  current_table_ = t;
  const bool read = ReadCurrentField(p, number, text);
  current_table_ = previous;
  return read;
}

bool TableAreas::ReadCurrentField(int p, double* number, std::string* text) {
  *number = 0;
  // Both outputs are reset before the field is checked, so one that is out of range or of no
  // length reads as 0 and the empty text. GetFieldNumber relies on this, as it passes an
  // uninitialised number.
  if (text != nullptr) text->clear();
  FieldDescriptor d;
  if (!FieldInRange(p, &d) || d.Length == 0) return false;
  return ReadStoredField(Buffer(current_table_), d, p, number, text);
}

bool TableAreas::ReadStoredField(const ClsRs& rs, const FieldDescriptor& d, int p, double* number, std::string* text) {
  const int base = d.BaseType();
  std::string raw = rs.GetDato(d.Position, base, d.Length);
  switch (base) {
    case kTypeInt16: *number = DecodeInt16(raw); break;
    case kTypeInt32: *number = DecodeInt32(raw); break;
    case kTypeDoubleRounded: *number = DecodeDouble(raw); break;
    case kTypeSingle: *number = DecimalRule(static_cast<double>(DecodeSingle(raw)), d.Decimals); break;
    case kTypeDouble: *number = DecimalRule(DecodeDouble(raw), d.Decimals); break;
    default:
      if (IsFieldTextType(base)) {
        // Text types return from here with *number untouched, so callers set it beforehand; going
        // on would replace the text just read with a number's text.
        if (text != nullptr) *text = std::move(raw);
        return true;
      }
      ShowMessage(env_, 90055, std::to_string(rs.NumTabella()), std::to_string(p));
      return false;
  }
  if (text != nullptr) *text = FieldNumberText(*number);
  return true;
}

double TableAreas::GetFieldNumber(int16_t t, int p) {
  double number;
  ReadField(t, p, &number, nullptr);
  return number;
}

std::string TableAreas::GetFieldText(int16_t t, int p) {
  double number;
  std::string text;
  ReadField(t, p, &number, &text);
  return text;
}

const std::vector<TableAreas::StoredField>& TableAreas::StoredFields(int16_t t) {
  const ClsRs& area = Buffer(t);
  StoredFieldList& list = stored_fields_[t];
  // The list is reused while both the definitions' field_vector_sets and the buffer's field count
  // match. A rebuild also drops the cached NUL-record answer, which depended on the old fields.
  if (list.vector_sets == definitions_.field_vector_sets() && list.field_count == area.Numcampi()) return list.fields;
  list.vector_sets = definitions_.field_vector_sets();
  list.field_count = area.Numcampi();
  list.fields.clear();
  list.nul_record_reads_null = -1;
  const int count = definitions_.GetFieldCount(t);
  for (int p = 1; p <= count; ++p) {
    FieldDescriptor d = definitions_.GetFieldDescriptor(t, p);
    if (p > area.Numcampi() || d.Ip > area.Numcampi() || d.Length == 0) continue;
    const int base = d.BaseType();
    // Position counts two per character: Position 38 gives offset 19, and a stored size of 6 then
    // gives end 25, one past the last character.
    const size_t offset = static_cast<size_t>(std::max(d.Position, 0) / 2);
    list.fields.push_back({p, d, base, offset, offset + static_cast<size_t>(ClsRs::StoredSize(base, d.Length))});
  }
  return list.fields;
}

std::vector<std::string> TableAreas::FieldTexts(int16_t t, std::string_view record) {
  const ClsRs& rs = LoadScratch(0, t, record).rs;
  const int count = definitions_.GetFieldCount(t);
  // Sized by the full field count, so fields that StoredFields leaves out keep an empty text and
  // field p stays at index p - 1.
  std::vector<std::string> texts(static_cast<size_t>(std::max(count, 0)));
  for (const StoredField& f : StoredFields(t)) {
    double number = 0;
    ReadStoredField(rs, f.d, f.p, &number, &texts[static_cast<size_t>(f.p - 1)]);
  }
  return texts;
}

// A buffer of its own over a copy of a record, so that the area's record, flags and position stay as they are.
TableAreas::ScratchRecord& TableAreas::LoadScratch(int which, int16_t t, std::string_view record) {
  const ClsRs& area = Buffer(t);
  // Each load overwrites its slot, so a reference from an earlier call with the same `which` then
  // shows the new record. FieldTexts uses slot 0, the comparison both.
  ScratchRecord& scratch = scratch_[which];
  const size_t size = static_cast<size_t>(std::max<int16_t>(area.RecordLength(), 0)) * 2;
  if (scratch.storage.size() < size) scratch.storage.resize(size, '\0');
  // A fresh buffer over the kept storage: the loaded text and NULs after it make the record whole (the
  // empty text a whole record of NULs).
  scratch.rs = ClsRs();
  scratch.rs.Init(&scratch.storage, area.RecordLength(), t, area.Numcampi(), 0);
  if (record.empty()) {
    // nuls_ only grows, as tables of different lengths share it, and the view is taken after the
    // resize, which may move the characters. size / 2 is the record length in characters.
    nuls_.resize(std::max(nuls_.size(), size / 2), '\0');
    record = std::string_view(nuls_).substr(0, size / 2);
  }
  scratch.rs.SetValue(record);
  return scratch;
}

void TableAreas::DifferingFieldTexts(int16_t t, std::string_view before, std::string_view after,
                                     std::vector<FieldTextChange>* changes) {
  changes->clear();
  if (before == after) return;
  const ClsRs& old_rs = LoadScratch(0, t, before).rs;
  const ClsRs& new_rs = LoadScratch(1, t, after).rs;
  // Most fields of a rewritten record are unchanged, and a field none of whose characters differ reads the
  // same.
  const std::string_view old_chars = old_rs.Record(), new_chars = new_rs.Record();
  // Catches texts that differ only until loaded, such as the empty text against a whole record of
  // NULs.
  if (old_chars == new_chars) return;
  const size_t length = std::min(old_chars.size(), new_chars.size());
  for (const StoredField& f : StoredFields(t)) {
    // The length test keeps memcmp inside both records; a field reaching past the shorter one goes
    // on to the GetDato comparison.
    if (f.end <= length && std::memcmp(old_chars.data() + f.offset, new_chars.data() + f.offset, f.end - f.offset) == 0)
      continue;
    const FieldDescriptor& d = f.d;
    const int base = f.base;
    const int p = f.p;
    // NULs and blanks of a text read the same.
    if (old_rs.GetDato(d.Position, base, d.Length) == new_rs.GetDato(d.Position, base, d.Length)) continue;
    FieldTextChange& change = changes->emplace_back();
    change.field = p;
    double number = 0;
    ReadStoredField(old_rs, d, p, &number, &change.before);
    ReadStoredField(new_rs, d, p, &number, &change.after);
  }
}

bool TableAreas::NulRecordReadsNull(int16_t t) {
  (void)StoredFields(t);  // brings the table's list up to date with the definitions
  StoredFieldList& list = stored_fields_[t];
  // -1 means not worked out yet. StoredFields has already reset it if the fields changed, so a 0
  // or 1 found here is current. A table with no fields answers true.
  if (list.nul_record_reads_null < 0) {
    bool all_null = true;
    for (const std::string& text : FieldTexts(t, std::string_view())) all_null = all_null && NullText(text);
    list.nul_record_reads_null = all_null ? 1 : 0;
  }
  return list.nul_record_reads_null == 1;
}

namespace {

// The stored form of a number for a binary base type; false on overflow.
bool NumberStoredForm(double number, int base, std::string* stored) {
  switch (base) {
    case kTypeInt16: {
      double rounded = std::nearbyint(number);
      // Tested after rounding, so 32767.4 still fits as 32767 while 32768 does not; the negated
      // form also refuses NaN.
      if (!(rounded >= -32768.0 && rounded <= 32767.0)) return false;
      *stored = EncodeInt16(static_cast<int16_t>(rounded));
      return true;
    }
    case kTypeInt32: {
      double rounded = std::nearbyint(number);
      if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) return false;
      *stored = EncodeInt32(static_cast<int32_t>(rounded));
      return true;
    }
    case kTypeSingle:
      if (!(std::fabs(number) <= FLT_MAX)) return false;
      *stored = EncodeSingle(static_cast<float>(number));
      return true;
    case kTypeDouble: *stored = EncodeDouble(RoundTo7Decimals(number)); return true;
    case kTypeDoubleRounded: *stored = EncodeDouble(number); return true;
    default: return false;
  }
}

// Must name the same types as NumberStoredForm: SetFieldNumber takes a false from that one as
// overflow and shows 90008, not the 90055 of a type it cannot store.
bool IsNumberType(int base) {
  return base == kTypeInt16 || base == kTypeInt32 || base == kTypeSingle || base == kTypeDouble ||
         base == kTypeDoubleRounded;
}

}  // namespace

bool TableAreas::FieldInRange(int p, FieldDescriptor* d) {
  ClsRs& rs = Buffer(current_table_);
  *d = definitions_.GetFieldDescriptor(current_table_, p);
  // The buffer keeps the field count it was initialised with, so both the field number and the
  // descriptor's Ip are held against it.
  if (p > rs.Numcampi() || d->Ip > rs.Numcampi()) {
    ShowMessage(env_, 90004, std::to_string(current_table_));
    return false;
  }
  return true;
}

void TableAreas::SetFieldNumber(int16_t t, int p, double number) {
  int16_t previous = current_table_;
  current_table_ = t;
  FieldDescriptor d;
  if (FieldInRange(p, &d)) {
    const int base = d.BaseType();
    std::string stored;
    if (IsFieldTextType(base)) {
      stored = FieldNumberText(number);
      WriteField(d, stored.empty() ? "0" : stored);
    } else if (!IsNumberType(base)) {
      ShowMessage(env_, 90055, std::to_string(t), std::to_string(p));
    } else if (NumberStoredForm(number, base, &stored)) {
      WriteField(d, std::move(stored));
    } else {
      // Shown for a value that does not fit, such as 40000 in an int16 field; the field keeps its
      // old value.
      ShowMessage(env_, 90008, std::to_string(t), std::to_string(p));
    }
  }
  current_table_ = previous;
}

void TableAreas::SetFieldText(int16_t t, int p, std::string_view text) {
  const int base = definitions_.GetFieldDescriptor(t, p).BaseType();
  if (IsNumberType(base)) {
    // Handed over before current_table_ is touched, since SetFieldNumber does its own switch and
    // restore.
    SetFieldNumber(t, p, NumericValue(text));
    return;
  }
  int16_t previous = current_table_;
  current_table_ = t;
  FieldDescriptor d;
  if (FieldInRange(p, &d)) {
    if (IsFieldTextType(base)) {
      WriteField(d, std::string(text));
    } else {
      ShowMessage(env_, 90055, std::to_string(t), std::to_string(p));
    }
  }
  current_table_ = previous;
}

void TableAreas::WriteField(const FieldDescriptor& d, std::string stored) {
  if (d.Length == 0) return;
  ClsRs& rs = Buffer(current_table_);
  const int base = d.BaseType();
  // Padded or cut to the field length so that it compares with the stored text like for like: "AB"
  // in a field of 5 becomes "AB" and three blanks.
  if (IsFieldTextType(base)) stored.resize(static_cast<size_t>(d.Length), ' ');
  // Writing the value already there ends here, without combo check or change flags.
  if (stored == rs.GetDato(d.Position, base, d.Length)) return;
  // The check can replace the value, and it comes after the comparison, so the flags below are set
  // even if it hands back the old one.
  if (IsCodedType(d.TypeCode) && combo_check_ != nullptr) stored = combo_check_->Apply(current_table_, d.Ip, stored);
  rs.LetDato(d.Position, stored, base, d.Length, d.Decimals);
  rs.SetAreaUpd(true);
  rs.SetAreaIns(true);
}

}  // namespace xfr::records
