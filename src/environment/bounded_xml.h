#pragma once
// XML that comes from outside the program (mark files, definitions, catalogues, setup lists) is held to a
// size and a depth before anything walks it: the XML library frees and searches subtrees one call frame
// per level, so a file nested some hundred thousand levels deep would overflow the stack.

#include <cstddef>
#include <pugixml.hpp>
#include <string>
#include <string_view>

namespace xfr {

// Far beyond any file of the installation (the deepest, the key definitions, has four levels).
inline constexpr int kMostXmlDepth = 32;
inline constexpr size_t kMostXmlBytes = size_t{64} << 20;

struct XmlLimits {
  int most_depth = kMostXmlDepth;
  size_t most_bytes = kMostXmlBytes;
};

struct XmlLoad {
  bool ok = false;
  bool missing = false;  // the file is not there (or cannot be opened)
  std::string error;     // what was wrong, with the byte offset of a parse error
};

// Parses a whole text. Too long, too deep or malformed: not ok, and the document is left empty.
XmlLoad LoadBoundedXml(pugi::xml_document& doc, std::string_view text, unsigned options, XmlLimits limits = {},
                       pugi::xml_encoding encoding = pugi::encoding_auto);
// The same for a file (a host path).
XmlLoad LoadBoundedXmlFile(pugi::xml_document& doc, const std::string& host_path, unsigned options,
                           XmlLimits limits = {}, pugi::xml_encoding encoding = pugi::encoding_auto);

// The number of element levels below and including `node` (0 for a node without elements), walked
// without recursion.
int ElementDepth(const pugi::xml_node& node);

}  // namespace xfr
