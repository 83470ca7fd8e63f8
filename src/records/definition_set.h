#pragma once
// The description of one definition set ("740" or "TCO") as plain values: the archive files with their keys
// and key segments, the tables with their field vectors, and the allowed values of coded fields. It is what
// the seven files FIL_, IND_, TAB_, CMB_, DSC_<set>.XML and VET_, ILI_<set>.TAB hold; WriteDefinitionSet writes
// them, the definitions loader reads them back. Text members are Windows-1252 bytes (the XML files carry
// them as UTF-8).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace xfr::records {

// One SEG element of the IND file (a child of its KEY).
struct SegmentDef {
  int id = 1;    // SEG ID: segment number, written with 2 digits ("01"); segments of a key in segment order
  int pos = 1;   // SEG POS: first character of the segment in the record, counting from 1
  int len = 0;   // SEG LEN: length in characters
  int attr = 0;  // SEG ATTR: flags; 32 = compared without regard to case
  int type = 0;  // SEG TYPE: 0 = text segment (NULs become blanks before insert and update)
};

// One KEY element of the IND file (a child of its FILE).
struct KeyDef {
  int id = 1;                        // KEY ID: key number, written with 2 digits ("01"); key 1 is the primary key
  std::vector<SegmentDef> segments;  // its SEG children, in order
};

// One FILE element of the FIL file, and the FILE element of the same ID in the IND file (its keys).
struct FileDef {
  int id = 0;                 // FILE ID: file number, written with 3 digits ("001")
  int db = 0;                 // DB: non-zero for a file of kind "OLD" whose name carries the archive number
  std::string name;           // NAME: file name, at most 12 characters
  std::string comp = "N";     // COMP: "Y" = compressed records
  std::string var = "N";      // VAR: "Y" = variable-length records
  int key_count = -1;         // KEY: number of keys; -1 = written as the number of `keys`
  int page = 4096;            // PAGE: page size
  int reclen = 0;             // RECLEN: record length in characters used for reads
  int fixlen = -1;            // FIXLEN: fixed part of the record length; -1 = written as `reclen`
  std::string path = "ARC";   // PATH: folder kind, one of "TAB", "ARC", "TMP", "DB_", "OLD"
  int open = 0;               // OPEN: open mode, 0 = default
  int minv = 0;               // MINV: character code (kept, not used)
  int actv = 0;               // ACTV: character code (kept, not used)
  std::string chkv = "N";     // CHKV: "S" = true
  std::string year_db;        // YEAR_DB: up to 4 characters
  std::string prefix_tab;     // PREFIX_TAB: up to 3 characters
  std::vector<KeyDef> keys;   // the KEY children of the FILE element of the IND file, in order
};

// One field of a table's field vector: one 8-byte descriptor of the VET file.
struct FieldDef {
  int ip = 0;         // bytes 1-2: field number (counted from 1 within the table)
  int type_code = 1;  // byte 3: type code (base type; +50, +100 for a coded field checked against its list, +200)
  int length = 0;     // byte 4: length in characters
  int decimals = 0;   // byte 5: number of decimals
  int position = 0;   // bytes 6-7: position in the record, two units per character from 0 (always even)
  // Not in the descriptor: the field's name and description of the sources, written to the DSC file.
  std::string name{};
  std::string description{};
};

// One TAB element of the TAB file, and the table's field vector (VET/ILI).
struct TableDef {
  int id = 0;                         // TAB ID: table number (1-450 archive tables, 801-819 input records)
  int file = 0;                       // FILE: file number holding the table's records
  int db = 0;                         // DB (kept, not used)
  int padre = 0;                      // PADRE: parent table number, 0 = none
  int len = 0;                        // LEN: record length in characters
  int def = 0;                        // DEF: key flags (2 custom part, 4 movement number, 8 read by position)
  int maxmov = 0;                     // MAXMOV (kept, not used)
  std::string txt = "N";              // TXT: "Y" = written with the length held in the buffer
  int t_memo = 0;                     // T_MEMO: memo table number (kept, not used)
  std::string skipcmbvalue = "N";     // SKIPCMBVALUE: "Y" = no debug message for a coded field without list
  std::optional<std::string> id_racc; // ID_RACC: written only when present; replaces the table code in keys
  std::vector<FieldDef> fields;       // the field vector; empty = the set's ILI does not describe the table
  bool in_tab_file = true;            // false: only the field vector is written (no TAB element)
};

// One Combo element of the CMB file: the allowed values of one coded field.
struct ComboDef {
  int ilin = 0;                     // Ilin: table number, written with 3 digits
  int ip = 0;                       // Ip: field number, written with 3 digits
  std::string field_name;           // FieldName: up to 20 characters
  std::string descr_field;          // DescrField: up to 40 characters
  std::string descr_table;          // DescrTable: up to 40 characters
  int field_type = 1;               // FieldType: base type of the field (6, 7, 8, 9, 28 binary; else text)
  std::string disable_check = "0";  // DisableCheck: "0" = a value not in the list is replaced by the first
  std::vector<std::string> values;  // Values: joined with "|"; the values as written (numbers as decimal text)
};

struct DefinitionSet {
  std::string name;               // the set: "740" or "TCO"; the files are FIL_<name>.XML and so on
  std::vector<FileDef> files;     // FIL and IND files, in document order
  std::vector<TableDef> tables;   // TAB file in document order; VET/ILI in the same order
  std::vector<ComboDef> combos;   // CMB file, in document order (empty: a list without entries)
};

}  // namespace xfr::records
