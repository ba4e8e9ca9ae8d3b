#pragma once
// Reading the publisher's remote XML documents: one set of parse options for all of them and the
// text content of an element as the documents define it.
#include <pugixml.hpp>

#include <optional>
#include <string>
#include <string_view>

#include "engine/net/web.h"

namespace game {

// Parses `body` into `doc`. Empty when it is a well-formed document, else the reason (with the
// byte offset), ready for a log line.
std::string LoadRemoteXml(pugi::xml_document& doc, std::string_view body);

// Every piece of text inside `node`, nested markup included, in document order and verbatim.
std::string TextContent(const pugi::xml_node& node);

// The body of a finished document download, logged as "Loaded following XML " + body; or none
// after logging "ERROR: " + the reason the download failed.
std::optional<std::string> DocumentBody(const engine::WebResult& res);

// False, with a log line naming the setting, when a document has no address in this build.
bool DocumentConfigured(const std::string& url, const char* what, const char* setting);

}  // namespace game
