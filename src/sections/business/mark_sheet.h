#pragma once
// The current marks of a return held as text, for mark files in the plain layout this program writes:
// <ROOT>, then <TABnnn> elements each holding <IPnnn from="..."> elements with the value as text, no
// declaration, no white space between elements, every table and field once, names with three digits at
// least. Reading, marking and writing such a file costs little more than copying it, where a document
// tree costs a node and an allocation per element. Files in any other layout are left to the tree.
//
// The text written is the one the tree writes for the same marks (raw, UTF-8): a loaded element is kept
// as it stood, a new one is escaped as the tree escapes text and attributes.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace xfr::sections {

class MarkSheet {
 public:
  // Takes the marks of `text` when it is in the plain layout (the text must outlive the sheet); false,
  // and an empty sheet, for anything else. The empty text is the sheet of no document.
  bool Load(std::string_view text);

  // Whether the sheet has a document element (something was loaded or marked).
  bool has_document() const { return has_root_; }

  // Records `field` of `table` with its value (UTF-8, as the file is to carry it) and the source tag: the
  // field's earlier mark goes, the new one is the last of its table; a new table is the last of the file.
  void Mark(int table, int field, std::string_view value, std::string_view source);

  // The marks as the file is to hold them; empty without a document element.
  std::string Text() const;

 private:
  struct Entry {
    int field;        // -1 once marked again further on
    bool added;       // the text lies in added_, else in the loaded text
    uint32_t offset;  // of the element's text
    uint32_t length;
  };
  struct Table {
    int number;
    std::vector<Entry> entries;
    size_t live = 0;        // entries still marked
    size_t last_found = 0;  // where the previous search of this table ended: marks often come in file order
  };

  std::string_view EntryText(const Entry& entry) const;
  Table& TableOf(int table);

  std::string_view loaded_;
  std::string added_;  // the elements marked since the load, one after the other
  std::vector<Table> tables_;
  bool has_root_ = false;
};

}  // namespace xfr::sections
