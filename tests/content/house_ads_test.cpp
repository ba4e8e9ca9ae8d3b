// The house-ad creatives file: a broken creative is named and left out, the rest still run.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "content/ads/house_creatives.h"

using nlohmann::json;

TEST(HouseAdsFile, ShippedCreativesAndBrokenOnesLeftOutByName) {
    const std::vector<engine::HouseCreative> shipped = content::ads::HouseCreatives();
    ASSERT_EQ(shipped.size(), 3u);
    EXPECT_EQ(shipped[1].headline, "Night Shift");
    EXPECT_EQ(shipped[0].color, engine::Color(0.85f, 0.35f, 0.15f, 1));

    // A complete entry, with an empty link allowed; each case that needs an entry copies it and
    // breaks one field, so the one error can come only from that field.
    const json good = {{"headline", "A"}, {"text", "t"}, {"action", "Play"}, {"colour", {0.1, 0.2, 0.3}}, {"link", ""}};
    struct Case {
        const char* what;
        std::function<json()> doc;
        std::string error;
        // How many creatives survive. With the broken entry second the error names creatives[1],
        // and with it first creatives[0]; one is kept both times, so parsing goes on past a broken
        // entry.
        size_t kept;
    } cases[] = {
        {"missing field", [&] { json b = good; b.erase("action"); return json{{"creatives", {good, b}}}; },
         "house_ads.json: creatives[1].action: is missing", 1},
        {"wrong type", [&] { json b = good; b["colour"] = "red"; return json{{"creatives", {b, good}}}; },
         "house_ads.json: creatives[0].colour: must be [r, g, b] or [r, g, b, a]", 1},
        {"unknown field", [&] { json b = good; b["colour_hex"] = "#fff"; return json{{"creatives", {b}}}; },
         "house_ads.json: creatives[0].colour_hex: is not a known field", 0},
        {"no list", [] { return json{{"creative", json::array()}}; },
         "house_ads.json: creative: is not a known field", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> errors;
        const auto out = content::ads::ParseHouseCreatives(c.doc().dump(), "house_ads.json", &errors);
        // Stops here on any other count, since errors[0] must exist. In the last case it also
        // means that the misnamed list gives one error, with no second one for the absent
        // creatives.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0], c.error);
        EXPECT_EQ(out.size(), c.kept);
    }
    std::vector<std::string> errors;
    // Text that cannot be parsed has no field to name, so the error carries (document) in its
    // place.
    EXPECT_TRUE(content::ads::ParseHouseCreatives("{", "house_ads.json", &errors).empty());
    EXPECT_EQ(errors, std::vector<std::string>{"house_ads.json: (document): is not valid JSON"});
}
