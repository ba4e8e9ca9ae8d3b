#pragma once
// Where the game's content files are found, and the one reader for their JSON documents, whose
// errors say "<file>: <element>.<field>: <problem>".
//
// The folder is the one set in code, else $WW_CONTENT_DIR, else the default: the installed game's
// share/wrenchway (set at start-up), else this source tree's content/ folder (developer builds),
// else "content" under the working directory. Each loader reads a sub-folder of it (levels/,
// tables/, layouts/, ...), which a test may point at a scratch copy. Editing a file there and
// starting the game again is all a change of data needs. A folder named in code or by the
// variable that does not exist is logged once and passed over for the next in line.
#include <nlohmann/json.hpp>

#include <initializer_list>
#include <optional>
#include <string>

#include "engine/core/math.h"

namespace content::files {

// The first of: `set` (from code), $`envVar` (none when null), `fallback`. A folder named by the
// first two that is not there is logged once ("<what> folder <dir> (set ...) is not a folder;
// using <next>") and passed over.
std::string LookUpFolder(const std::string& what, const std::string& set, const char* envVar, const std::string& fallback);

void SetContentDirectory(std::string dir);  // "" clears it
// Where an installed game keeps its content; comes after $WW_CONTENT_DIR.
void SetDefaultContentDirectory(std::string dir);
std::string ContentDirectory();
// `relative` under the content folder, e.g. "cars/cars.json".
std::string ContentPath(const std::string& relative);

// A loader's sub-folder ("levels"): the folder set for it here ("" clears it), else the content
// folder's sub-folder of that name.
void SetFolder(const std::string& sub, std::string dir);
std::string FolderPath(const std::string& sub);

// The whole file; nothing when it cannot be read, with "<path> cannot be read" (or "is a folder,
// not a file") in `error`.
std::optional<std::string> ReadFile(const std::string& path, std::string* error);
std::optional<std::string> ReadContentFile(const std::string& relative, std::string* error);
std::optional<std::string> ReadFolderFile(const std::string& sub, const std::string& name, std::string* error);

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
// The same, of the field `key` of `obj` (which must be there).
float NumberField(const json& obj, const std::string& path, const char* key, float lo, float hi);
int IntField(const json& obj, const std::string& path, const char* key, int lo, int hi);
std::string TextField(const json& obj, const std::string& path, const char* key);
engine::Vec3 Vec3(const json& v, const std::string& path);
// [x, y], each -1e5..1e5.
engine::Vec2 Vec2(const json& v, const std::string& path);
// [x, z] on the ground (y = 0), inside the given bounds.
engine::Vec3 Ground(const json& v, const std::string& path, float minX, float maxX, float minZ, float maxZ);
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
