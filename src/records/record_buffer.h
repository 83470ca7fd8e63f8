#pragma once
// ClsRs, the record buffer: one fixed-length record of one table held as characters (one per stored byte,
// Windows-1252), with typed accessors by position and the change flags. The storage belongs to the table's
// area (room for 2 records); the buffer only refers to it.
//
// Positions count two units per character from 0 (position p is character p / 2 + 1); lengths count
// characters. A field reaching past the end of the record reads blanks (zeros for numbers) there and is
// written only as far as the record goes.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace xfr::records {

class ComboCheck;

class ClsRs {
 public:
  // Records the storage (2 x intLenTable characters, owned by the caller), the record length, the table
  // number, the field count and the document-length position (0: no variable part).
  void Init(std::string* lPointerInitArray, int16_t intLenTable, int16_t intNumTabella, int16_t intNumCampi,
            int16_t intPrgLenDoc);
  // The check applied by the combo writes; without one they write the value unchecked.
  void SetComboCheck(const ComboCheck* check) { combo_check_ = check; }
  // Forgets the storage (the area is being released).
  void Release();

  void SetNumBuffer(int16_t n) { num_buffer_ = (n == 2) ? 2 : 1; }
  int16_t NumBuffer() const { return num_buffer_; }
  void SetUcaseString(bool on) { ucase_string_ = on; }
  bool UcaseString() const { return ucase_string_; }
  void SetNoWriteZero(bool on) { no_write_zero_ = on; }
  bool NoWriteZero() const { return no_write_zero_; }
  int16_t NumTabella() const { return num_tabella_; }
  int16_t Numcampi() const { return num_campi_; }
  int16_t RecordLength() const { return len_table_; }

  // Per-buffer state of the current buffer.
  bool AreaUpd() const { return state().area_upd; }
  void SetAreaUpd(bool on) { state().area_upd = on; }
  bool AreaIns() const { return state().area_ins; }
  void SetAreaIns(bool on) { state().area_ins = on; }
  const std::string& BtrRecIdx() const { return state().btr_rec_idx; }
  // Stored left-justified in 4 characters (blank-padded or cut).
  void SetBtrRecIdx(std::string_view position);
  const std::string& KeyPadre() const { return state().key_padre; }
  void SetKeyPadre(std::string key) { state().key_padre = std::move(key); }
  const std::string& KeyCustom() const { return state().key_custom; }
  void SetKeyCustom(std::string key) { state().key_custom = std::move(key); }
  const std::string& KeyMov() const { return state().key_mov; }
  void SetKeyMov(std::string key) { state().key_mov = std::move(key); }
  const std::string& VarField() const { return state().var_field; }
  void SetVarField(std::string text) { state().var_field = std::move(text); }

  // The content length (plus the variable part with a document-length position).
  int32_t LenBuffer() const;
  int32_t LenDoc() const;
  void SetLenDoc(int32_t length);

  // The whole record: empty when LenBuffer is 0. Writing never changes the flags.
  std::string Value() const;
  void SetValue(std::string_view text);
  // The record's characters as they stand, the full record length (no copy).
  std::string_view Record() const;
  // Replaces characters from `offset` (from 0) with those of `bytes` that fit in the record; the flags and
  // the content length stay as they are.
  void WriteChars(int offset, std::string_view bytes) { PutRaw(offset, bytes); }

  // Field accessors. Every write that changes the stored characters raises AreaUpd and AreaIns; a write of
  // what is already there changes nothing.
  std::string CampoString(int iPrg, int iLen, bool bNumAscii = false) const;
  void SetCampoString(int iPrg, int iLen, bool bNumAscii, std::string_view sValue);
  int16_t CampoInteger(int iPrg) const;
  void SetCampoInteger(int iPrg, int16_t iValue);
  int32_t CampoLong(int iPrg) const;
  void SetCampoLong(int iPrg, int32_t lValue);
  double CampoSingle(int iPrg, int iDec) const;
  void SetCampoSingle(int iPrg, int iDec, float fValue);
  double CampoDouble(int iPrg, int iDec, bool bAllDecimali) const;
  void SetCampoDouble(int iPrg, int iDec, bool bAllDecimali, double dValue);
  std::string CampoDate(int iPrg, int iLen) const;
  void SetCampoDate(int iPrg, int iLen, std::string_view sValue);
  std::string CampoMemo(int iPrg, int iLen) const;
  void SetCampoMemo(int iPrg, int iLen, std::string_view sValue);
  std::string CampoComboString(int iIp, int iPrg, int iLen, bool bNumAscii = false) const;
  void SetCampoComboString(int iIp, int iPrg, int iLen, bool bNumAscii, std::string_view sValue);
  int16_t CampoComboInteger(int iIp, int iPrg) const;
  void SetCampoComboInteger(int iIp, int iPrg, int16_t iValue);

  // Access by base type: the field in its stored form, and the write of a stored form.
  // How many stored characters GetDato reads for a field of that base type and length.
  static int StoredSize(int iTipo, int iLen);
  std::string GetDato(int iPrg, int iTipo, int iLen) const;
  void LetDato(int iPrg, std::string_view vDato, int iTipo, int iLen, int iDec);

 private:
  struct BufferState {
    bool area_upd = false;
    bool area_ins = false;
    std::string btr_rec_idx = std::string(4, '\0');
    std::string key_padre;
    std::string key_custom;
    std::string key_mov;
    int32_t len_buffer = 0;
    std::string var_field;
  };
  BufferState& state() { return buffers_[static_cast<size_t>(num_buffer_ - 1)]; }
  const BufferState& state() const { return buffers_[static_cast<size_t>(num_buffer_ - 1)]; }
  char* record();
  const char* record() const;
  // Characters [offset, offset + n) of the record; characters past the record read as NUL.
  std::string Raw(int offset, int n) const;
  // The N characters at offset: a view of the record when they lie inside it, else a NUL-padded copy.
  template <size_t N>
  std::string_view Bytes(int offset, std::array<char, N>* scratch) const;
  // Writes the characters that fall inside the record.
  void PutRaw(int offset, std::string_view bytes);
  void RaiseFlags();
  // Writes `text` (already iLen long) when it differs from the stored characters with NUL read as blank.
  void WriteText(int iPrg, int iLen, const std::string& text);
  std::string TextRule(int iLen, bool bNumAscii, std::string_view sValue) const;
  std::string ComboChecked(int iIp, std::string text) const;

  std::string* storage_ = nullptr;
  int16_t len_table_ = 0;
  int16_t num_tabella_ = 0;
  int16_t num_campi_ = 0;
  int16_t prg_len_doc_ = 0;
  int16_t num_buffer_ = 1;
  bool ucase_string_ = false;
  bool no_write_zero_ = false;
  std::array<BufferState, 2> buffers_;
  const ComboCheck* combo_check_ = nullptr;
};

}  // namespace xfr::records
