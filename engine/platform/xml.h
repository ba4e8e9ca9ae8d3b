#pragma once
// A read-only XML document: parsed once, then walked by element names or selected by path.
// The parser stays behind this header.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pugi {
class xml_document;
struct xml_node_struct;
}  // namespace pugi

namespace engine {

// An element of a loaded document (empty when nothing matched); valid while its document lives.
class XmlNode {
public:
    XmlNode() = default;
    explicit operator bool() const { return node_ != nullptr; }
    std::string_view Name() const;
    XmlNode Child(const char* name) const;  // the first child element of that name
    // Every piece of text inside, nested markup included, in document order and verbatim.
    std::string Text() const;

private:
    friend class XmlDocument;
    explicit XmlNode(pugi::xml_node_struct* node) : node_(node) {}
    pugi::xml_node_struct* node_ = nullptr;
};

class XmlDocument {
public:
    XmlDocument();
    ~XmlDocument();
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;

    // Empty when `body` is a well-formed document with a root element, else the reason (with
    // the byte offset), ready for a log line. Text is kept verbatim; no entity is expanded.
    std::string Load(std::string_view body);
    XmlNode Root() const;
    // The elements an XPath expression selects, in document order.
    std::vector<XmlNode> Select(const char* path) const;

private:
    std::unique_ptr<pugi::xml_document> doc_;
};

}  // namespace engine
