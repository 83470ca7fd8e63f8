/*
 * Gives typed access to the fields of a fixed-length record kept in a string that the caller owns.
 * A field position is halved to get a character offset; reads go through Raw or Bytes and writes
 * through PutRaw, which clip at the record end. The Campo setters first compare the new value with
 * the stored one, and a difference leads to PutRaw and then RaiseFlags. Init has to come first,
 * because it supplies the storage and the record length. num_buffer_ picks both the half of the
 * storage and the BufferState, so switching it changes characters, flags and lengths together.
 */
#include "records/record_buffer.h"

#include <algorithm>

#include "environment/text.h"
#include "platform/codepage.h"
#include "records/binary_fields.h"
#include "records/combo_check.h"
#include "records/table_definitions.h"

namespace xfr::records {
namespace {

std::string NulToBlank(std::string text) {
  std::replace(text.begin(), text.end(), '\0', ' ');
  return text;
}

// Pads on the right or cuts to n characters; a negative n gives an empty string instead of
// wrapping to a huge size in the cast.
std::string FitBlanks(std::string text, int n) {
  text.resize(static_cast<size_t>(std::max(n, 0)), ' ');
  return text;
}

// Day-month-year for display from year-month-day as stored.
std::string DateForDisplay(const std::string& s) {
  switch (s.size()) {
    // "20211231" becomes "31" + "12" + "2021"; a size without a case, such as 3, passes through
    // unchanged.
    case 8: return s.substr(6, 2) + s.substr(4, 2) + s.substr(0, 4);
    case 6: return s.substr(4, 2) + s.substr(2, 2) + s.substr(0, 2);
    case 4: return s.substr(2, 2) + s.substr(0, 2);
    default: return s;
  }
}

// Year-month-day for storage from day-month-year.
std::string DateForStorage(const std::string& s) {
  switch (s.size()) {
    // The year is the last four characters here, so "31122021" gives "20211231". Only this size is
    // cut differently from the display direction; the swaps for 6 and 4 characters are their own
    // inverse.
    case 8: return s.substr(4, 4) + s.substr(2, 2) + s.substr(0, 2);
    case 6: return s.substr(4, 2) + s.substr(2, 2) + s.substr(0, 2);
    case 4: return s.substr(2, 2) + s.substr(0, 2);
    default: return s;
  }
}

}  // namespace

// Selects buffer 1 but leaves the flags, keys and content lengths in buffers_ as they are; Release
// resets those.
void ClsRs::Init(std::string* lPointerInitArray, int16_t intLenTable, int16_t intNumTabella, int16_t intNumCampi,
                 int16_t intPrgLenDoc) {
  storage_ = lPointerInitArray;
  len_table_ = std::max<int16_t>(intLenTable, 0);
  num_tabella_ = intNumTabella;
  num_campi_ = intNumCampi;
  prg_len_doc_ = intPrgLenDoc;
  num_buffer_ = 1;
  // The buffer never allocates: storage too small for two records shortens the record instead.
  if (storage_ == nullptr) {
    len_table_ = 0;
  } else if (storage_->size() < static_cast<size_t>(len_table_) * 2) {
    // Storage of 50 characters for a length of 40 gives two records of 25. The half is smaller
    // than the int16_t length it replaces, so the cast cannot overflow.
    len_table_ = static_cast<int16_t>(storage_->size() / 2);
  }
}

void ClsRs::Release() {
  storage_ = nullptr;
  len_table_ = 0;
  buffers_ = {};
}

void ClsRs::SetBtrRecIdx(std::string_view position) {
  state().btr_rec_idx = FitBlanks(std::string(position), 4);
}

char* ClsRs::record() {
  // With a length of 40, buffer 2 starts at offset 40. The address is worked out on each call, so
  // no stale pointer remains if the string reallocates in between.
  return storage_ == nullptr ? nullptr : storage_->data() + static_cast<size_t>(num_buffer_ - 1) * len_table_;
}

const char* ClsRs::record() const {
  return storage_ == nullptr ? nullptr : storage_->data() + static_cast<size_t>(num_buffer_ - 1) * len_table_;
}

std::string_view ClsRs::Record() const {
  const char* r = record();
  return r == nullptr ? std::string_view() : std::string_view(r, static_cast<size_t>(len_table_));
}

std::string ClsRs::Raw(int offset, int n) const {
  std::string_view inside = Record();
  if (offset >= 0 && n >= 0 && static_cast<size_t>(offset) + static_cast<size_t>(n) <= inside.size())
    return std::string(inside.substr(static_cast<size_t>(offset), static_cast<size_t>(n)));
  std::string out(static_cast<size_t>(std::max(n, 0)), '\0');
  std::string_view rec = Record();
  // These exits come before the subtraction below, which is unsigned and would wrap for an offset
  // beyond the record.
  if (offset < 0 || n <= 0 || static_cast<size_t>(offset) >= rec.size()) return out;
  // For a record of 40, offset 38 and n 10, count is 2 and the other 8 characters stay NUL.
  size_t count = std::min(static_cast<size_t>(n), rec.size() - static_cast<size_t>(offset));
  out.replace(0, count, rec.substr(static_cast<size_t>(offset), count));
  return out;
}

// The view points into the record or into scratch, so scratch must live until the value is
// decoded; the callers keep it as a local and decode at once.
template <size_t N>
std::string_view ClsRs::Bytes(int offset, std::array<char, N>* scratch) const {
  std::string_view rec = Record();
  if (offset >= 0 && static_cast<size_t>(offset) + N <= rec.size()) return rec.substr(static_cast<size_t>(offset), N);
  scratch->fill('\0');
  std::string raw = Raw(offset, static_cast<int>(N));
  std::copy_n(raw.data(), N, scratch->data());
  return std::string_view(scratch->data(), N);
}

// Leaves the flags alone, so that SetValue and WriteChars can share it; the field setters raise
// them separately.
void ClsRs::PutRaw(int offset, std::string_view bytes) {
  char* r = record();
  if (r == nullptr || offset < 0 || offset >= len_table_) return;
  size_t count = std::min(bytes.size(), static_cast<size_t>(len_table_ - offset));
  std::copy_n(bytes.data(), count, r + offset);
}

void ClsRs::RaiseFlags() {
  state().area_upd = true;
  state().area_ins = true;
}

int32_t ClsRs::LenBuffer() const {
  int32_t length = state().len_buffer;
  // A record of 20 with a variable part of 3 gives 23.
  if (prg_len_doc_ != 0) length += static_cast<int32_t>(state().var_field.size());
  return length;
}

int32_t ClsRs::LenDoc() const {
  // Meaningful only when prg_len_doc_ is not 0, since 0 stands for a record without a variable
  // part.
  return CampoLong(prg_len_doc_);
}
void ClsRs::SetLenDoc(int32_t length) {
  SetCampoLong(prg_len_doc_, length);
}

std::string ClsRs::Value() const {
  const BufferState& s = state();
  if (s.len_buffer == 0) return std::string();
  std::string text(Record().substr(0, static_cast<size_t>(s.len_buffer)));
  // SetValue notes the full length of its text, even beyond the record: 45 characters over a
  // record of 40 read back as 40 plus 5 blanks.
  if (static_cast<int32_t>(text.size()) < s.len_buffer) text.resize(static_cast<size_t>(s.len_buffer), ' ');
  if (prg_len_doc_ != 0) text += s.var_field;
  return text;
}

void ClsRs::SetValue(std::string_view text) {
  BufferState& s = state();
  // Field writes do not touch len_buffer, so a record filled only through them keeps its
  // characters when empty text arrives here.
  if (s.len_buffer == 0 && text.empty()) return;
  char* r = record();
  PutRaw(0, text);
  // Whatever the text does not cover is NUL, so that no part of an earlier record survives.
  if (r != nullptr && len_table_ > 0 && text.size() < static_cast<size_t>(len_table_))
    std::fill(r + text.size(), r + len_table_, '\0');
  if (prg_len_doc_ == 0) {
    s.len_buffer = static_cast<int32_t>(text.size());
    return;
  }
  s.var_field.clear();
  // With a variable part, the content length is the whole record even if the text was shorter; the
  // rest was filled with NUL above.
  s.len_buffer = text.empty() ? 0 : len_table_;
  if (text.empty()) return;
  // The length is read from the record just written, so this must follow PutRaw and the fill. If
  // the field holds 3 and "VARXX" follows the record, var_field becomes "VAR".
  int32_t doc = LenDoc();
  if (doc > 0 && text.size() > static_cast<size_t>(len_table_))
    s.var_field = std::string(text.substr(static_cast<size_t>(len_table_), static_cast<size_t>(doc)));
}

std::string ClsRs::CampoString(int iPrg, int iLen, bool /*bNumAscii*/) const {
  std::string text = NulToBlank(Raw(iPrg / 2, iLen));
  // Upper-casing affects the returned copy only; the stored characters keep their case.
  return ucase_string_ ? platform::UpperCp1252(text) : text;
}

std::string ClsRs::TextRule(int iLen, bool bNumAscii, std::string_view sValue) const {
  std::string text(sValue);
  // The zero test runs before padding. Text without a number, such as "ABC", also counts as 0 and
  // is blanked.
  if (no_write_zero_ && bNumAscii && NumericValue(text) == 0) text.clear();
  return FitBlanks(NulToBlank(std::move(text)), iLen);
}

void ClsRs::WriteText(int iPrg, int iLen, const std::string& text) {
  // Only the characters inside the record can change.
  int inside = std::clamp(static_cast<int>(len_table_) - iPrg / 2, 0, iLen);
  // Reading NUL as blank means that blanks written to an untouched field change nothing. Comparing
  // only the inside part matters too: for a record of 40, position 76 and length 10, inside is 2,
  // so repeating the same write finds "AB" equal and leaves the flags alone.
  if (NulToBlank(Raw(iPrg / 2, inside)) == std::string_view(text).substr(0, static_cast<size_t>(inside))) return;
  PutRaw(iPrg / 2, text);
  RaiseFlags();
}

void ClsRs::SetCampoString(int iPrg, int iLen, bool bNumAscii, std::string_view sValue) {
  WriteText(iPrg, iLen, TextRule(iLen, bNumAscii, sValue));
}

int16_t ClsRs::CampoInteger(int iPrg) const {
  std::array<char, 2> scratch;
  return DecodeInt16(Bytes(iPrg / 2, &scratch));
}

void ClsRs::SetCampoInteger(int iPrg, int16_t iValue) {
  if (CampoInteger(iPrg) == iValue) return;
  PutRaw(iPrg / 2, EncodeInt16(iValue));
  RaiseFlags();
}

int32_t ClsRs::CampoLong(int iPrg) const {
  std::array<char, 4> scratch;
  return DecodeInt32(Bytes(iPrg / 2, &scratch));
}

void ClsRs::SetCampoLong(int iPrg, int32_t lValue) {
  if (CampoLong(iPrg) == lValue) return;
  PutRaw(iPrg / 2, EncodeInt32(lValue));
  RaiseFlags();
}

double ClsRs::CampoSingle(int iPrg, int iDec) const {
  std::array<char, 4> scratch;
  return DecimalRule(static_cast<double>(DecodeSingle(Bytes(iPrg / 2, &scratch))), iDec);
}

void ClsRs::SetCampoSingle(int iPrg, int iDec, float fValue) {
  // Both sides go through the decimal rule, so with one decimal 12.96 over a stored 12.95 counts
  // as equal and 12.95 stays.
  if (CampoSingle(iPrg, iDec) == DecimalRule(static_cast<double>(fValue), iDec)) return;
  PutRaw(iPrg / 2, EncodeSingle(fValue));
  RaiseFlags();
}

double ClsRs::CampoDouble(int iPrg, int iDec, bool bAllDecimali) const {
  std::array<char, 8> scratch;
  double value = DecodeDouble(Bytes(iPrg / 2, &scratch));
  return bAllDecimali ? value : DecimalRule(value, iDec);
}

void ClsRs::SetCampoDouble(int iPrg, int iDec, bool bAllDecimali, double dValue) {
  // The stored side is read by the field's rule, while the new side is only rounded to 7 decimals.
  // With all decimals, 100.00000001 over 100 is no change; with the rule and 0 decimals, a stored
  // 10.5 reads as 10, so writing 10.5 again raises the flags.
  if (RoundTo7Decimals(CampoDouble(iPrg, iDec, bAllDecimali)) == RoundTo7Decimals(dValue)) return;
  PutRaw(iPrg / 2, EncodeDouble(dValue));  // the value itself, not its rounding
  RaiseFlags();
}

std::string ClsRs::CampoDate(int iPrg, int iLen) const {
  return DateForDisplay(NulToBlank(Raw(iPrg / 2, iLen)));
}

void ClsRs::SetCampoDate(int iPrg, int iLen, std::string_view sValue) {
  // Padding comes first because the size selects the date layout. "3112" in a field of 8 becomes
  // "3112" plus 4 blanks and is stored as 4 blanks plus "1231".
  WriteText(iPrg, iLen, DateForStorage(FitBlanks(NulToBlank(std::string(sValue)), iLen)));
}

std::string ClsRs::CampoMemo(int iPrg, int iLen) const {
  // Neither NUL replacement nor upper-casing applies, so the stored characters come back exactly.
  return Raw(iPrg / 2, iLen);
}

void ClsRs::SetCampoMemo(int iPrg, int iLen, std::string_view sValue) {
  std::string text(sValue.substr(0, static_cast<size_t>(std::max(iLen, 0))));
  text.resize(static_cast<size_t>(std::max(iLen, 0)), '\0');  // a shorter text leaves NULs, as never written
  // NULs count in this comparison, unlike in WriteText, so blanks over NULs are a change.
  if (Raw(iPrg / 2, iLen) == text) return;
  PutRaw(iPrg / 2, text);
  RaiseFlags();
}

std::string ClsRs::ComboChecked(int iIp, std::string text) const {
  if (combo_check_ == nullptr) return text;
  return combo_check_->Apply(num_tabella_, static_cast<int16_t>(iIp), text);
}

std::string ClsRs::CampoComboString(int /*iIp*/, int iPrg, int iLen, bool bNumAscii) const {
  return CampoString(iPrg, iLen, bNumAscii);
}

void ClsRs::SetCampoComboString(int iIp, int iPrg, int iLen, bool bNumAscii, std::string_view sValue) {
  // The check receives the text already padded and zero-blanked, and its answer is what gets
  // compared and stored.
  WriteText(iPrg, iLen, ComboChecked(iIp, TextRule(iLen, bNumAscii, sValue)));
}

int16_t ClsRs::CampoComboInteger(int /*iIp*/, int iPrg) const {
  return CampoInteger(iPrg);
}

void ClsRs::SetCampoComboInteger(int iIp, int iPrg, int16_t iValue) {
  // The number passes through the check as its two stored characters and is decoded again for the
  // ordinary setter.
  SetCampoInteger(iPrg, DecodeInt16(ComboChecked(iIp, EncodeInt16(iValue))));
}

int ClsRs::StoredSize(int iTipo, int iLen) {
  switch (iTipo) {
    case 1:
    case 2:
    case 4:
    case 10:
    case kTypeDate:
    case kTypeMemo: return std::max(iLen, 0);
    // Numeric types have a fixed width, so iLen is ignored for them.
    case kTypeInt16: return 2;
    case kTypeSingle:
    case kTypeInt32: return 4;
    case kTypeDouble:
    case kTypeDoubleRounded: return 8;
    default: return 0;
  }
}

std::string ClsRs::GetDato(int iPrg, int iTipo, int iLen) const {
  const int size = StoredSize(iTipo, iLen);
  switch (iTipo) {
    case 1:
    case 2:
    case 4:
    // Reads past CampoString, so the upper-case switch has no effect here.
    case 10: return NulToBlank(Raw(iPrg / 2, size));
    // Dates come out day first, the order LetDato expects, so the pair round-trips.
    case kTypeDate: return CampoDate(iPrg, iLen);
    case kTypeInt16:
    case kTypeSingle:
    case kTypeInt32:
    case kTypeDouble:
    case kTypeDoubleRounded:
    case kTypeMemo: return Raw(iPrg / 2, size);
    default: return std::string();
  }
}

void ClsRs::LetDato(int iPrg, std::string_view vDato, int iTipo, int iLen, int iDec) {
  switch (iTipo) {
    case 1:
    case 2:
    case 4:
    // Passing false for bNumAscii keeps the no-write-zero rule out of this path.
    case 10: SetCampoString(iPrg, iLen, false, vDato); break;
    case kTypeInt16: SetCampoInteger(iPrg, DecodeInt16(vDato)); break;
    case kTypeSingle: SetCampoSingle(iPrg, iDec, DecodeSingle(vDato)); break;
    case kTypeDouble: SetCampoDouble(iPrg, iDec, true, DecodeDouble(vDato)); break;
    case kTypeDoubleRounded: SetCampoDouble(iPrg, iDec, false, DecodeDouble(vDato)); break;
    case kTypeInt32: SetCampoLong(iPrg, DecodeInt32(vDato)); break;
    case kTypeDate: SetCampoDate(iPrg, iLen, vDato); break;
    case kTypeMemo: SetCampoMemo(iPrg, iLen, vDato); break;
    default: break;
  }
}

}  // namespace xfr::records
