#pragma once
// Reading the publisher's remote XML documents: one set of parse options for all of them and the
// text content of an element as the documents define it.
#include <pugixml.hpp>

#include <string>
#include <string_view>

// Parses `body` into `doc`. Empty when it is a well-formed document, else the reason (with the
// byte offset), ready for a log line.
std::string LoadRemoteXml(pugi::xml_document& doc, std::string_view body);

// Every piece of text inside `node`, nested markup included, in document order and verbatim.
std::string TextContent(const pugi::xml_node& node);
