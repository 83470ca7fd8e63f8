#pragma once
// The form state that the record layers share: the buffer state of the record group, the locked-numbering
// flag and the table list. It lives on the hidden host form FrmRidotto, in its control "MyForm", from the
// program's entry to its exit; ClsFrm reads and writes it there.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace xfr {

// The form-state object.
struct ClsForm {
  int16_t BufState = 0;      // 1 new return (records are created), 2 existing, 4 existing, nothing written
  bool WriteLockPrg = false;  // new records take their movement number under lock
  std::vector<std::string> ColTabDb;  // table numbers as three-digit texts, in order
  bool MdiChild = false;
  bool Modal = false;
};

// The user control on the host form that holds the form state and the editor's value collections.
class UsrFittizio {
 public:
  // Creates the form-state object and empty collections.
  void Initialise();
  // Releases them.
  void Termina();
  bool initialised() const { return state_.has_value(); }

  ClsForm* form_state() { return state_ ? &*state_ : nullptr; }
  std::vector<std::string>& ColMemoValue() { return memo_values_; }
  std::vector<std::string>& ColTxtEditorValue() { return editor_values_; }

 private:
  std::optional<ClsForm> state_;
  std::vector<std::string> memo_values_;
  std::vector<std::string> editor_values_;
};

// The hidden host form; never shown.
class FrmRidotto {
 public:
  static constexpr const char* kControlName = "MyForm";

  // Adds the control "MyForm" with a fresh form state. Loading a loaded form changes nothing.
  void Load();
  // Ends the control's state and removes it.
  void Unload();
  bool loaded() const { return control_.has_value(); }
  // The control, or nothing when the form is not loaded.
  UsrFittizio* MyForm() { return control_ ? &*control_ : nullptr; }

 private:
  std::optional<UsrFittizio> control_;
};

// The accessor of the form state on the host form. Outside the form's life (before Load, after Unload) the
// state reads as empty and writes go nowhere: there is no run state to keep then.
class ClsFrm {
 public:
  explicit ClsFrm(FrmRidotto& host) : host_(host) {}

  int16_t BufState() const;
  void SetBufState(int16_t value);
  bool WriteLockPrg() const;
  void SetWriteLockPrg(bool value);
  bool MdiChild() const;
  void SetMdiChild(bool value);
  bool Modal() const;
  void SetModal(bool value);

  // The table list; empty outside the form's life.
  const std::vector<std::string>& ColTabDb() const;
  void AddColTabDb(const std::string& table);
  // Removes every item of the table list.
  void ClearColTabDb();

  const std::vector<std::string>& ColMemoValue() const;
  const std::vector<std::string>& ColTxtEditorValue() const;

 private:
  ClsForm* State() const;
  FrmRidotto& host_;
};

}  // namespace xfr
