/*
 * Wraps pugixml so callers hold plain node handles: Load parses text into a tree the document
 * owns, and Root and Select return XmlNode values pointing into it. A node keeps one raw pointer
 * and turns it back into a pugixml handle on each call, so Child on an empty node gives another
 * empty node. Load comes first; loading again drops the tree that earlier nodes point into.
 */
#include "engine/platform/xml.h"

#include <pugixml.hpp>

#include "engine/core/format.h"

namespace engine {

std::string_view XmlNode::Name() const { return pugi::xml_node(node_).name(); }

XmlNode XmlNode::Child(const char* name) const {
    return XmlNode(pugi::xml_node(node_).child(name).internal_object());
}

std::string XmlNode::Text() const {
    const pugi::xml_node node(node_);
    std::string out;
    // Walks the subtree without recursion: a deeply nested value cannot exhaust the stack.
    pugi::xml_node cur = node.first_child();
    while (cur) {
        if (cur.type() == pugi::node_pcdata || cur.type() == pugi::node_cdata) out += cur.value();
        if (cur.first_child()) {
            cur = cur.first_child();
            continue;
        }
        while (cur && cur != node && !cur.next_sibling()) cur = cur.parent();
        // Back at the start node, so the subtree is done. For x, a nested element holding y, then
        // z, the result is xyz.
        if (!cur || cur == node) break;
        cur = cur.next_sibling();
    }
    return out;
}

XmlDocument::XmlDocument() : doc_(std::make_unique<pugi::xml_document>()) {}
XmlDocument::~XmlDocument() = default;

std::string XmlDocument::Load(std::string_view body) {
    doc_->reset();
    if (body.empty()) return "empty document";
    // Values are taken verbatim, spaces between nested elements included. No DOCTYPE entity
    // is ever expanded.
    const unsigned options = pugi::parse_default | pugi::parse_ws_pcdata;
    pugi::xml_parse_result r = doc_->load_buffer(body.data(), body.size(), options, pugi::encoding_auto);
    if (!r) return Format("not well-formed XML: {} at byte {}", r.description(), r.offset);
    if (!doc_->document_element()) return "no root element";
    return {};
}

XmlNode XmlDocument::Root() const { return XmlNode(doc_->document_element().internal_object()); }

std::vector<XmlNode> XmlDocument::Select(const char* path) const {
    std::vector<XmlNode> out;
    for (const pugi::xpath_node& n : doc_->select_nodes(path)) out.push_back(XmlNode(n.node().internal_object()));
    return out;
}

}  // namespace engine
