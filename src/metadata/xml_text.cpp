#include "metadata/xml_text.h"

#include <string>

#include <pugixml.hpp>

#include "metadata/byte_reader.h"

namespace nmw {

namespace {

// The depth of the deepest node below node, walking without recursion; stops counting once the
// limit is passed.
int treeDepthBeyond(const pugi::xml_node& root, int limit)
{
    int depth = 0;
    int deepest = 0;
    pugi::xml_node current = root.first_child();
    if (!current)
        return 0;
    depth = 1;
    while (current) {
        deepest = std::max(deepest, depth);
        if (deepest > limit)
            return deepest;
        if (current.first_child()) {
            current = current.first_child();
            ++depth;
            continue;
        }
        while (current != root && !current.next_sibling()) {
            current = current.parent();
            --depth;
        }
        if (current == root)
            break;
        current = current.next_sibling();
    }
    return deepest;
}

} // namespace

void LoadXmlDocument(pugi::xml_document& doc, std::string_view text, std::string_view what,
                     int maxDepth)
{
    const pugi::xml_parse_result result =
        doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_auto);
    if (!result)
        throw TCorruptData(std::string(what) + ": " + result.description());
    if (maxDepth > 0 && treeDepthBeyond(doc, maxDepth) > maxDepth)
        throw TCorruptData(std::string(what) + ": elements nested too deeply");
}

bool IsXmlText(const pugi::xml_node& node)
{
    return node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata;
}

std::string XmlTextContent(const pugi::xml_node& node)
{
    if (IsXmlText(node))
        return node.value();
    std::string text;
    pugi::xml_node current = node.first_child();
    while (current && current != node) {
        if (IsXmlText(current))
            text += current.value();
        if (current.first_child()) {
            current = current.first_child();
            continue;
        }
        while (current != node && !current.next_sibling())
            current = current.parent();
        if (current == node)
            break;
        current = current.next_sibling();
    }
    return text;
}

} // namespace nmw
