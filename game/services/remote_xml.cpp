#include "game/services/remote_xml.h"

#include <fmt/format.h>

#include "engine/core/log.h"

namespace game {

std::string LoadRemoteXml(pugi::xml_document& doc, std::string_view body) {
    if (body.empty()) return "empty document";
    // Values are taken verbatim, spaces between nested elements included. No DOCTYPE entity
    // is ever expanded.
    const unsigned options = pugi::parse_default | pugi::parse_ws_pcdata;
    pugi::xml_parse_result r = doc.load_buffer(body.data(), body.size(), options, pugi::encoding_auto);
    if (!r) return fmt::format("not well-formed XML: {} at byte {}", r.description(), r.offset);
    if (!doc.document_element()) return "no root element";
    return {};
}

std::string TextContent(const pugi::xml_node& node) {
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
        if (!cur || cur == node) break;
        cur = cur.next_sibling();
    }
    return out;
}

std::optional<std::string> DocumentBody(const engine::WebResult& res) {
    if (!res.ok) {
        engine::LogWarning("ERROR: {}", res.error);
        return std::nullopt;
    }
    engine::LogInfo("Loaded following XML {}", res.body);
    return res.body;
}

bool DocumentConfigured(const std::string& url, const char* what, const char* setting) {
    if (!url.empty()) return true;
    engine::LogInfo("{}: no address configured ({})", what, setting);
    return false;
}

}  // namespace game
