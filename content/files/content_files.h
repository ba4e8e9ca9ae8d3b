#pragma once
// Where the game's content files are found, and a small reader for their JSON documents whose
// errors say "<file>: <element>.<field>: <problem>".
//
// The folder is the one set here, else $WW_CONTENT_DIR, else this source tree's content/ folder
// (developer builds), else "content" under the working directory. An installed game sets it to
// share/wrenchway, which holds the same sub-folders. Editing a file there and starting the game
// again is all a change of data needs.
#include <nlohmann/json.hpp>

#include <initializer_list>
#include <optional>
#include <string>

#include "engine/core/math.h"

namespace content::files {

void SetContentDirectory(std::string dir);
std::string ContentDirectory();
// `relative` under the content folder, e.g. "cars/cars.json".
std::string ContentPath(const std::string& relative);

// The whole file; nothing when it cannot be read, with the reason in `error`.
std::optional<std::string> ReadContentFile(const std::string& relative, std::string* error);

// A field that breaks the format. `field` is the path inside the document ("cars[2].price").
struct Invalid {
    std::string field, problem;
};

// Reading helpers that throw Invalid; `path` is the element being read, "" for the document.
namespace json_read {
using nlohmann::json;
std::string Join(const std::string& path, const std::string& key);
std::string Index(const std::string& path, size_t i);
// Fails on a field not in `keys`, so a misspelt name is reported rather than ignored.
void Object(const json& v, const std::string& path, std::initializer_list<const char*> keys);
const json& Field(const json& obj, const std::string& path, const char* key);
const json& Array(const json& v, const std::string& path, size_t minSize, size_t maxSize);
float Number(const json& v, const std::string& path, float lo, float hi);
int Int(const json& v, const std::string& path, int lo, int hi);
bool Bool(const json& v, const std::string& path);
std::string Text(const json& v, const std::string& path);
engine::Vec3 Vec3(const json& v, const std::string& path);
// [r, g, b] or [r, g, b, a], each 0..1.
engine::Color Colour(const json& v, const std::string& path);
}  // namespace json_read

// Parses `text` of `fileName` and hands the document to `read`; an Invalid it throws, or text that
// is not JSON, comes back as "<fileName>: <field>: <problem>" in `error`.
template <class T, class Read>
std::optional<T> ParseDocument(const std::string& text, const std::string& fileName, std::string* error, Read read) {
    nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    try {
        if (doc.is_discarded()) throw Invalid{"(document)", "is not valid JSON"};
        return read(doc);
    } catch (const Invalid& e) {
        if (error) *error = fileName + ": " + (e.field.empty() ? "(document)" : e.field) + ": " + e.problem;
        return std::nullopt;
    }
}

}  // namespace content::files
