/*
 * Checks the mark sheet from outside, through loading, marking and writing back. One test feeds a
 * table of texts to a fresh sheet each and compares both the verdict and the text written back;
 * the other marks fields on a loaded sheet and on an empty one and compares the whole result. The
 * sheet only views the loaded text, so each text here outlives its sheet.
 */
#include "sections/business/mark_sheet.h"

#include <gtest/gtest.h>

namespace xfr::sections {
namespace {

// Text and attribute escape differently: the text keeps quotes, tab and line feed raw but has
// &gt;, while the attribute has &quot; and keeps > and the single quote raw.
constexpr const char* kPlain =
    "<ROOT><TAB015><IP011 from=\"CTB\">A &amp; B &lt;C&gt; \"'\t\n\xc3\xa9</IP011><IP023 from=\"X&amp;&lt;&quot;>'\"/>"
    "</TAB015><TAB088/><TAB1000><IP99999 from=\"CTB\">1</IP99999></TAB1000></ROOT>";

TEST(MarkSheet, OnlyThePlainLayoutIsTakenAndItIsWrittenBackAsItStood) {
  struct Case {
    const char* name;
    std::string text;
    bool plain;
  };
  const std::string plain = kPlain;
  // A refused text is often valid XML that would not come back byte for byte, such as &apos; or an
  // empty field written open. Field numbers need be unique only within their table.
  const Case cases[] = {
      {"the plain layout", plain, true},
      {"an empty root", "<ROOT/>", true},
      {"a root without tables", "<ROOT></ROOT>", true},
      {"a declaration", "<?xml version=\"1.0\"?>" + plain, false},
      {"a line end after the root", plain + "\n", false},
      {"white space between elements", "<ROOT> <TAB015/></ROOT>", false},
      {"a table twice", "<ROOT><TAB015/><TAB015/></ROOT>", false},
      {"a field twice", "<ROOT><TAB015><IP011 from=\"A\"/><IP011 from=\"B\"/></TAB015></ROOT>", false},
      {"a field in two tables", "<ROOT><TAB015><IP011 from=\"A\"/></TAB015><TAB016><IP011 from=\"B\"/></TAB016></ROOT>",
       true},
      {"an empty element written open", "<ROOT><TAB015><IP011 from=\"A\"></IP011></TAB015></ROOT>", false},
      {"an empty table written open", "<ROOT><TAB015></TAB015></ROOT>", true},
      {"a second attribute", "<ROOT><TAB015><IP011 from=\"A\" to=\"B\"/></TAB015></ROOT>", false},
      {"single quotes", "<ROOT><TAB015><IP011 from='A'/></TAB015></ROOT>", false},
      {"no attribute", "<ROOT><TAB015><IP011>1</IP011></TAB015></ROOT>", false},
      {"an entity written back otherwise", "<ROOT><TAB015><IP011 from=\"A\">&apos;</IP011></TAB015></ROOT>", false},
      {"a character reference", "<ROOT><TAB015><IP011 from=\"A\">&#65;</IP011></TAB015></ROOT>", false},
      {"a carriage return", "<ROOT><TAB015><IP011 from=\"A\">1\r\n2</IP011></TAB015></ROOT>", false},
      {"a raw > in text", "<ROOT><TAB015><IP011 from=\"A\">a>b</IP011></TAB015></ROOT>", false},
      {"a tab in the attribute", "<ROOT><TAB015><IP011 from=\"A\tB\"/></TAB015></ROOT>", false},
      {"a two-digit table name", "<ROOT><TAB15/></ROOT>", false},
      {"a padded field name", "<ROOT><TAB015><IP0011 from=\"A\"/></TAB015></ROOT>", false},
      {"a field beyond five digits", "<ROOT><TAB015><IP100000 from=\"A\"/></TAB015></ROOT>", false},
      {"a closing name that differs", "<ROOT><TAB015><IP011 from=\"A\">1</IP012></TAB015></ROOT>", false},
      {"a table closed by another name", "<ROOT><TAB015></TAB016></ROOT>", false},
      {"another root", "<OTHER/>", false},
      {"cut short", plain.substr(0, plain.size() - 3), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MarkSheet sheet;
    EXPECT_EQ(sheet.Load(c.text), c.plain);
    if (!c.plain) {
      // A refusal must leave nothing behind from the part read before the fault, as in the text
      // cut short.
      EXPECT_FALSE(sheet.has_document());
      continue;
    }
    // Read back as it stood, except the forms the writer shortens.
    std::string expected = c.text;
    // Empty elements are written in the short form, so these two accepted texts come back changed.
    if (expected == "<ROOT></ROOT>") expected = "<ROOT/>";
    if (expected == "<ROOT><TAB015></TAB015></ROOT>") expected = "<ROOT><TAB015/></ROOT>";
    EXPECT_EQ(sheet.Text(), expected);
  }
}

TEST(MarkSheet, MarkingMovesAFieldToTheEndOfItsTableAndEscapesNewValues) {
  MarkSheet sheet;
  ASSERT_TRUE(sheet.Load("<ROOT><TAB015><IP011 from=\"CTB\">a</IP011><IP023 from=\"CTB\">1</IP023></TAB015></ROOT>"));
  // Field 11 moves behind 23 here; marking 23 twice below then puts it last again, so the order
  // ends as 11, 23 with only the value 3 kept.
  sheet.Mark(15, 11, "b & <c> \"d\"\x01", "S&\"<>");
  // An empty value gives a self-closed element, and the new table 44 follows table 15.
  sheet.Mark(44, 7, "", "CTB");
  sheet.Mark(15, 23, "2", "CTB");
  sheet.Mark(15, 23, "3", "CTB");
  EXPECT_EQ(sheet.Text(),
            "<ROOT><TAB015><IP011 from=\"S&amp;&quot;&lt;>\">b &amp; &lt;c&gt; \"d\"&#01;</IP011>"
            "<IP023 from=\"CTB\">3</IP023></TAB015><TAB044><IP007 from=\"CTB\"/></TAB044></ROOT>");
  MarkSheet none;
  // Empty text loads successfully yet has no root; the first mark creates it.
  ASSERT_TRUE(none.Load(""));
  EXPECT_EQ(none.Text(), "");
  none.Mark(15, 1000, "x", "CTB");
  EXPECT_EQ(none.Text(), "<ROOT><TAB015><IP1000 from=\"CTB\">x</IP1000></TAB015></ROOT>");
}

}  // namespace
}  // namespace xfr::sections
