/*
 * Loads XML under limits of size and depth, and measures depth without recursion. The file loader
 * checks the size on disk, reads the file and hands its text to the text loader, which checks the
 * length, parses and then measures the depth. Both empty the document first, so a failed load
 * leaves no earlier content in it.
 */
#include "environment/bounded_xml.h"

#include <algorithm>

#include "platform/files.h"
#include "platform/ini_document.h"

namespace xfr {

int ElementDepth(const pugi::xml_node& top) {
  if (!top) return 0;
  auto level = [](const pugi::xml_node& n) { return n.type() == pugi::node_element ? 1 : 0; };
  // Pre-order walk by first child, next sibling and parent; `depth` counts the elements from `top` to `node`.
  pugi::xml_node node = top;
  // A document node counts 0 and an element 1, so <A><B/><B><C/></B></A> goes 0, 1, 2, back to 1,
  // then 2 and 3: the answer is 3.
  int depth = level(node);
  int deepest = depth;
  while (true) {
    if (pugi::xml_node child = node.first_child()) {
      node = child;
    } else {
      // Climbs until a node has a next sibling, taking back each level left. Stopping at `top`
      // keeps the walk out of the siblings of `top` itself.
      while (node != top && !node.next_sibling()) {
        depth -= level(node);
        node = node.parent();
      }
      if (node == top) return deepest;
      depth -= level(node);
      node = node.next_sibling();
    }
    depth += level(node);
    deepest = std::max(deepest, depth);
  }
}

XmlLoad LoadBoundedXml(pugi::xml_document& doc, std::string_view text, unsigned options, XmlLimits limits,
                       pugi::xml_encoding encoding) {
  XmlLoad load;
  doc.reset();
  if (text.size() > limits.most_bytes) {
    load.error = "larger than " + std::to_string(limits.most_bytes) + " bytes";
    return load;
  }
  pugi::xml_parse_result parsed = doc.load_buffer(text.data(), text.size(), options, encoding);
  if (!parsed) {
    load.error = std::string(parsed.description()) + " at byte " + std::to_string(parsed.offset);
    doc.reset();
    return load;
  }
  if (ElementDepth(doc) > limits.most_depth) {
    load.error = "elements nested deeper than " + std::to_string(limits.most_depth) + " levels";
    doc.reset();
    return load;
  }
  load.ok = true;
  return load;
}

XmlLoad LoadBoundedXmlFile(pugi::xml_document& doc, const std::string& host_path, unsigned options, XmlLimits limits,
                           pugi::xml_encoding encoding) {
  XmlLoad load;
  doc.reset();
  const int64_t size = platform::FileSize(host_path);
  if (size < 0) {
    load.missing = true;
    load.error = "file not found";
    return load;
  }
  // The negative result has been dealt with above; cast to unsigned it would pass for a huge file.
  if (static_cast<uint64_t>(size) > limits.most_bytes) {
    load.error = "larger than " + std::to_string(limits.most_bytes) + " bytes";
    return load;
  }
  std::string text;
  Status read = platform::ReadWholeFile(host_path, &text);
  if (!read.ok()) {
    load.missing = true;
    load.error = read.message();
    return load;
  }
  // The length is checked again on the text actually read, which covers a file that grew after its
  // size was taken.
  return LoadBoundedXml(doc, text, options, limits, encoding);
}

}  // namespace xfr
