/*
 * Checks the depth count and the limits of the XML loaders, from texts in memory and from files in
 * a temporary folder. Tables of cases pair each text with the expected depth, or with the expected
 * outcome and part of the error message.
 */
#include "environment/bounded_xml.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace xfr {
namespace {

TEST(BoundedXml, ElementDepthCountsElementLevelsOnly) {
  struct Case {
    const char* text;
    int depth;
  };
  const Case cases[] = {
      {"<A/>", 1},
      {"<A>text</A>", 1},
      {"<A><B/><C><D/></C><E/></A>", 3},
      {"<!-- x --><A><B><C>t</C></B><B/></A>", 3},
      {"<A><B/><B><C/></B></A>", 3},
  };
  for (const Case& c : cases) {
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(c.text)) << c.text;
    EXPECT_EQ(ElementDepth(doc), c.depth) << c.text;
    // Starting at the root element gives the same depth as starting at the document, since the
    // document node adds no level.
    EXPECT_EQ(ElementDepth(doc.document_element()), c.depth) << c.text;
  }
  EXPECT_EQ(ElementDepth(pugi::xml_node()), 0);
}

TEST(BoundedXml, TooDeepTooLargeOrMalformedIsRefusedAndLeavesNothing) {
  std::string deep;
  // About 1.4 million bytes, well under the default size limit, so it is the depth limit that
  // refuses this text.
  for (int i = 0; i < 200000; ++i) deep += "<a>";
  for (int i = 0; i < 200000; ++i) deep += "</a>";
  struct Case {
    std::string text;
    XmlLimits limits;
    bool ok;
    const char* error;
  };
  const Case cases[] = {
      {"<A><B><C/></B></A>", {3, 100}, true, ""},
      {"<A><B><C><D/></C></B></A>", {3, 100}, false, "deeper than 3"},
      {deep, {}, false, "deeper than 32"},
      {"<A>" + std::string(200, 'x') + "</A>", {3, 100}, false, "larger than 100"},
      {"<A><B></A>", {}, false, "at byte"},
  };
  for (const Case& c : cases) {
    pugi::xml_document doc;
    XmlLoad load = LoadBoundedXml(doc, c.text, pugi::parse_default, c.limits);
    EXPECT_EQ(load.ok, c.ok) << c.text.substr(0, 40);
    // An accepted case expects "", which is found in every string; for those, `ok` and the content
    // of the document carry the check.
    EXPECT_NE(load.error.find(c.error), std::string::npos) << load.error;
    EXPECT_EQ(static_cast<bool>(doc.first_child()), c.ok);
  }
}

TEST(BoundedXml, AMissingFileIsToldApart) {
  testing::TempDir dir;
  pugi::xml_document doc;
  XmlLoad missing = LoadBoundedXmlFile(doc, dir / "none.xml", pugi::parse_default);
  EXPECT_TRUE(missing.missing);
  EXPECT_FALSE(missing.ok);
  testing::WriteFile(dir / "big.xml", "<A>" + std::string(300, 'x') + "</A>");
  // The file has 307 bytes, over the limit of 100: it is refused as too large but not reported as
  // missing. With the default limits the same file loads.
  XmlLoad big = LoadBoundedXmlFile(doc, dir / "big.xml", pugi::parse_default, {3, 100});
  EXPECT_FALSE(big.missing);
  EXPECT_FALSE(big.ok);
  XmlLoad fine = LoadBoundedXmlFile(doc, dir / "big.xml", pugi::parse_default);
  EXPECT_TRUE(fine.ok);
  EXPECT_EQ(std::string(doc.child("A").text().get()).size(), 300u);
}

}  // namespace
}  // namespace xfr
