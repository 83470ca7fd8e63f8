#pragma once
// Finding a taxpayer's return in the archive, deciding whether an input record may change it, creating a
// new return from a master-data record, and the return's lock around a change.

#include <cstdint>
#include <string>

namespace xfr {

struct Transfer;

struct LookupResult {
  int16_t status = 4;         // 0 found; otherwise the read's status (4 not found)
  bool found_by_key = false;  // matched the full key, or any return of the taxpayer for kind 0
  bool all_pron_sta = false;  // kind given, no full-key match, and every return of the taxpayer is ready
};

// Builds and runs the one query of existing returns of the run (root table joined with the control
// record, this archive only, ordered by the root's fields 17 and 22). A failed query leaves none.
// `only_taxpayer` narrows it to one taxpayer's returns as the archive holds them now.
void BuildReturnQuery(Transfer& t, const std::string& only_taxpayer = "");

// Finds the return of the taxpayer for the record kind; on success the return's root record is in its
// area and the area's KeyPadre is the return's number.
LookupResult FindReturn(Transfer& t, const std::string& taxpayer_key, int16_t record_kind);

// The declaration type shown in the report for an existing return (coded fields 17, 18 of the root, the
// record kind, 1) or for a new one (the record kind, 1).
int16_t ReturnKindOf(Transfer& t, int16_t record_kind, bool new_return);

// True when the return already holds data brought in by the tax-calculation link.
bool AlreadyRecovered(Transfer& t);

// Takes the return's root-record lock when returns are locked in this run; 0 when taken or not needed.
int16_t LockReturn(Transfer& t);
void UnlockReturn(Transfer& t);

// Copies the taxpayer's XML file from the input folder into the archive folder (a failed copy is ignored;
// a key that would leave either folder is never used as a file name).
void CopyTaxpayerXml(Transfer& t, const std::string& taxpayer_key);

// The master-data path of a "740-ANA" record and the section path of any other record, after FindReturn.
// The section path ends, for an accepted return, in the dispatch of the record's section transfer.
void MasterDataPath(Transfer& t, const std::string& taxpayer_key, int16_t record_kind, const LookupResult& found);
void SectionPath(Transfer& t, int16_t table, const std::string& section_code, const std::string& taxpayer_key,
                 int16_t record_kind, const LookupResult& found);

// The number of the return being worked on: the numeric value of the root area's KeyPadre.
int16_t CurrentReturnNumber(Transfer& t);

}  // namespace xfr
