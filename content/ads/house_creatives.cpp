/*
 * Turns the house ad JSON into a list of creatives, keeping the good ones when others are broken.
 * HouseCreatives reads the file and passes its text to ParseHouseCreatives, which checks the
 * document and hands each element to Creative. Problems are gathered as text along the way and
 * logged in one place at the end.
 */
#include "content/ads/house_creatives.h"

#include "content/files/content_files.h"
#include "engine/core/log.h"

namespace content::ads {

namespace {
using nlohmann::json;
using files::Invalid;
namespace r = files::json_read;

// Reads one element and throws Invalid at the first problem, so a half-filled creative is never
// returned. Of the fields, the headline alone is also checked here for being empty.
engine::HouseCreative Creative(const json& v, const std::string& path) {
    r::Object(v, path, {"headline", "text", "action", "colour", "link"});
    engine::HouseCreative c;
    c.headline = r::TextField(v, path, "headline");
    c.text = r::TextField(v, path, "text");
    c.action = r::TextField(v, path, "action");
    c.color = r::Colour(r::Field(v, path, "colour"), r::Join(path, "colour"));
    c.link = r::TextField(v, path, "link");
    if (c.headline.empty()) throw Invalid{r::Join(path, "headline"), "must not be empty"};
    return c;
}
}  // namespace

std::vector<engine::HouseCreative> ParseHouseCreatives(const std::string& text, const std::string& fileName,
                                                       std::vector<std::string>* errors) {
    std::vector<std::string> problems;
    auto read = [&](const json& doc) {
        r::Object(doc, "", {"creatives"});
        const json& list = r::Array(r::Field(doc, "", "creatives"), "creatives", 0, 100);
        std::vector<engine::HouseCreative> out;
        // The try sits inside the loop, so a broken element costs just itself: if the second of
        // three fails, the first and third are still returned, in file order.
        for (size_t i = 0; i < list.size(); ++i) try {
                out.push_back(Creative(list[i], r::Index("creatives", i)));
            } catch (const Invalid& e) {
                problems.push_back(fileName + ": " + e.field + ": " + e.problem);
            }
        return out;
    };
    std::string error;
    auto out = files::ParseDocument<std::vector<engine::HouseCreative>>(text, fileName, &error, read);
    if (!out) problems.push_back(error);
    // Messages are added after those already in the caller's list, and a null `errors` drops them.
    // An empty result can therefore mean an empty list or a document that failed as a whole.
    if (errors) errors->insert(errors->end(), problems.begin(), problems.end());
    return out ? *out : std::vector<engine::HouseCreative>{};
}

std::vector<engine::HouseCreative> HouseCreatives() {
    constexpr char kFile[] = "house_ads.json";
    std::string error;
    std::vector<std::string> errors;
    std::vector<engine::HouseCreative> out;
    if (auto text = files::ReadContentFile(std::string("ads/") + kFile, &error))
        out = ParseHouseCreatives(*text, kFile, &errors);
    else
        errors.push_back(error);
    for (const std::string& e : errors) engine::LogError("house ads: {}", e);
    return out;
}

}  // namespace content::ads
