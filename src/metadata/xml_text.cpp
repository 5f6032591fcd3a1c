#include "metadata/xml_text.h"

#include <cstdlib>
#include <string>

#include <pugixml.hpp>

#include "metadata/byte_reader.h"
#include "metadata/code_pages.h"
#include "metadata/load_budget.h"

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

// The encoding an XML declaration names ("" when the text starts otherwise or names none).
std::string declaredEncoding(std::string_view text)
{
    if (!text.starts_with("<?xml"))
        return {};
    const std::string_view declaration = text.substr(0, text.find("?>"));
    const std::size_t key = declaration.find("encoding");
    if (key == std::string_view::npos)
        return {};
    const std::size_t quote = declaration.find_first_of("\"'", key);
    if (quote == std::string_view::npos)
        return {};
    const std::size_t end = declaration.find(declaration[quote], quote + 1);
    if (end == std::string_view::npos)
        return {};
    return std::string(declaration.substr(quote + 1, end - quote - 1));
}

// pugixml takes its memory through these, so what a tree costs (its copy of the text, a node per
// element, text and attribute) is charged to the load that parses it, however the document is
// shaped; a tree that does not fit fails to build, as if memory had run out.
void* allocateForTree(std::size_t size)
{
    TMetaLoadBudget* budget = CurrentLoadBudget();
    // The allocator's header on each block.
    if (budget != nullptr && !budget->tryTake(std::uint64_t{size} + 16))
        return nullptr;
    return std::malloc(size);
}

void freeForTree(void* block)
{
    std::free(block);
}

void chargeTreesToTheirLoad()
{
    static const bool installed = [] {
        pugi::set_memory_management_functions(allocateForTree, freeForTree);
        return true;
    }();
    (void)installed;
}

} // namespace

void LoadXmlDocument(pugi::xml_document& doc, std::string_view text, std::string_view what,
                     int maxDepth)
{
    // pugixml decodes UTF-8, UTF-16 and Latin-1 itself; a document in another 8-bit code page
    // (ISO-8859-15 drawings, windows-1252) is decoded to UTF-8 first.
    pugi::xml_encoding encoding = pugi::encoding_auto;
    std::string decoded;
    const std::string declared = declaredEncoding(text);
    const std::string folded = foldCodePageName(declared);
    if (!declared.empty() && folded != "utf8" && !folded.starts_with("utf16")) {
        if (const std::optional<TCodePage> codePage = TCodePage::byName(declared)) {
            decoded = codePage->toUtf8(text);
            text = decoded;
            encoding = pugi::encoding_utf8;
        }
    }
    chargeTreesToTheirLoad();
    const pugi::xml_parse_result result =
        doc.load_buffer(text.data(), text.size(), pugi::parse_default, encoding);
    if (!result) {
        const TMetaLoadBudget* budget = CurrentLoadBudget();
        if (result.status == pugi::status_out_of_memory && budget != nullptr && budget->spent())
            throw TCorruptData(std::string(what) + ": " + std::string(kLoadBudgetSpent));
        throw TCorruptData(std::string(what) + ": " + result.description());
    }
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
