#pragma once
// The readable sources of a definition set (data/definitions/<set>/: files.tsv, keys.tsv, tables.tsv,
// combos.tsv and one NNN.tsv field layout per table, described in data/definitions/FORMAT.md) turned into
// the in-memory description that the definition writer writes. Every rule the program relies on is checked
// here, so that a source that would give a wrong layout never reaches the compiled files.

#include <string>

#include "platform/status.h"
#include "records/definition_set.h"

namespace xfr::defc {

// Reads the sources of `set` ("740" or "TCO") from the host folder `folder` (the set's own folder) into
// `out`. An error names the source file, its line and the column or rule that was broken; `out` is then
// unspecified.
Status ReadDefinitionSources(const std::string& folder, const std::string& set, records::DefinitionSet* out);

// The two sets of a run are loaded side by side: no table number may be described by both.
Status CheckDisjoint(const records::DefinitionSet& a, const records::DefinitionSet& b);

// The type code of a TYPE cell: a type name of the source format ("amount", "coded-int", ...) or a number
// from 0 to 255; -1 when the cell is neither.
int TypeCodeOf(const std::string& cell);

}  // namespace xfr::defc
