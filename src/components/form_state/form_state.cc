/*
 * Keeps one form state and two value collections in a control on the host form. Load creates and
 * initialises that control, Unload ends and drops it. ClsFrm holds only a reference to the host
 * and looks the state up on each call, so accessors of one host see the same values; while nothing
 * is loaded, reads give defaults and writes are dropped.
 */
#include "components/form_state/form_state.h"

namespace xfr {
namespace {

// A static list, so that the accessors can return a reference that outlives the call.
const std::vector<std::string>& Empty() {
  static const std::vector<std::string> empty;
  return empty;
}

}  // namespace

void UsrFittizio::Initialise() {
  // The suite's control also took over the message box's focus target here; a status line has no focus.
  state_.emplace();
  memo_values_.clear();
  editor_values_.clear();
}

void UsrFittizio::Termina() {
  state_.reset();
  memo_values_.clear();
  editor_values_.clear();
}

void FrmRidotto::Load() {
  // Without this return a second Load would replace the control, and a BufState of 1 would fall
  // back to 0.
  if (control_) return;
  control_.emplace();
  control_->Initialise();
}

void FrmRidotto::Unload() {
  if (!control_) return;
  control_->Termina();
  control_.reset();
}

// Null when no control is loaded or its state is not initialised. Do not keep the pointer across
// Unload, which destroys the state.
ClsForm* ClsFrm::State() const {
  UsrFittizio* control = host_.MyForm();
  return control == nullptr ? nullptr : control->form_state();
}

int16_t ClsFrm::BufState() const { return State() ? State()->BufState : 0; }
void ClsFrm::SetBufState(int16_t value) {
  if (ClsForm* s = State()) s->BufState = value;
}
bool ClsFrm::WriteLockPrg() const { return State() ? State()->WriteLockPrg : false; }
void ClsFrm::SetWriteLockPrg(bool value) {
  if (ClsForm* s = State()) s->WriteLockPrg = value;
}
bool ClsFrm::MdiChild() const { return State() ? State()->MdiChild : false; }
void ClsFrm::SetMdiChild(bool value) {
  if (ClsForm* s = State()) s->MdiChild = value;
}
bool ClsFrm::Modal() const { return State() ? State()->Modal : false; }
void ClsFrm::SetModal(bool value) {
  if (ClsForm* s = State()) s->Modal = value;
}

const std::vector<std::string>& ClsFrm::ColTabDb() const { return State() ? State()->ColTabDb : Empty(); }
void ClsFrm::AddColTabDb(const std::string& table) {
  if (ClsForm* s = State()) s->ColTabDb.push_back(table);
}
void ClsFrm::ClearColTabDb() {
  if (ClsForm* s = State()) s->ColTabDb.clear();
}

const std::vector<std::string>& ClsFrm::ColMemoValue() const {
  UsrFittizio* control = host_.MyForm();
  return control ? control->ColMemoValue() : Empty();
}

const std::vector<std::string>& ClsFrm::ColTxtEditorValue() const {
  UsrFittizio* control = host_.MyForm();
  return control ? control->ColTxtEditorValue() : Empty();
}

}  // namespace xfr
