#pragma once
// What a unit of work keeps for the undo of its run: its records' images and its return's mark file.

#include <string>

namespace xfr {

struct Transfer;

// Stores the images of the unit about to be committed, in its own transaction (call before the change
// list takes the unit's changes). Nothing for a run without a number, nor for a preview. False when the
// archive refused them (`problem` says why): the unit is then not to be committed. `marks_land`: the unit's marks are prepared
// and land with it.
bool KeepUnitImages(Transfer& t, bool marks_land, std::string* problem);

}  // namespace xfr
