#pragma once

// XML documents inside the files the readers parse (XMP packets, SVG, JPEG 2000 "xml " boxes,
// GIMP metadata parasites). pugixml parses without recursion and never expands entities declared
// in a DTD; what it cannot bound is how deep the tree nests, which the readers' own walks would
// follow, so a document deeper than kMaxXmlDepth is refused as corrupt.

#include <string>
#include <string_view>

namespace pugi {
class xml_document;
class xml_node;
} // namespace pugi

namespace nmw {

// Far deeper than any real XMP packet or drawing (Inkscape groups nest a few dozen levels).
inline constexpr int kMaxXmlDepth = 256;

// Parses text into doc. Throws TCorruptData, its message starting with what, when the text is
// not well-formed XML or nests deeper than maxDepth. A maxDepth of 0 accepts any depth, for
// callers whose every walk over the tree is iterative (the XMP reader).
void LoadXmlDocument(pugi::xml_document& doc, std::string_view text, std::string_view what,
                     int maxDepth = kMaxXmlDepth);

// Every piece of text (character data and CDATA) below node, in document order; iterative, so
// nesting depth costs no stack.
std::string XmlTextContent(const pugi::xml_node& node);

// True for character data and CDATA nodes.
bool IsXmlText(const pugi::xml_node& node);

} // namespace nmw
