#pragma once
// The derived search fields of a record, recomputed from the record's own data just before it is written
// (GETASEC): names made of surname and first name, composite search keys, copied search codes. Every
// insert and update runs it, so a derived field always agrees with the data written with it.

#include <cstdint>
#include <vector>

#include "records/record_buffer.h"

namespace xfr::sections {

// Recomputes the derived fields of `rs`, a record of `table`; a table without such fields stays as it is.
void PreWrite(int16_t table, records::ClsRs& rs);

// A field the routine reads or writes: for the checks of its positions against the table layouts.
struct PreWriteField {
  int16_t table;
  int position;  // two units per character, from 0
  int length;    // characters
};
std::vector<PreWriteField> PreWriteFields();

}  // namespace xfr::sections
