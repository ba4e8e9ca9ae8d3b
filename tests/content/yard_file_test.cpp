// The yard file: each broken field is named; the built-in copy a broken edit falls back to is the
// shipped file itself.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "content/files/content_files.h"
#include "content/levels/yard_file.h"

namespace content::yard {
extern const char kShippedYard[];
}

using nlohmann::json;

namespace {
// An unreadable file becomes empty text, which fails the comparison with the built-in copy and
// makes json::parse throw in the broken-field test.
std::string ShippedText() { return content::files::ReadContentFile("levels/yard.json", nullptr).value_or(""); }
}  // namespace

TEST(YardFile, ShippedYardAndItsBuiltInCopyAgree) {
    EXPECT_EQ(ShippedText(), content::yard::kShippedYard);  // a stale build would fall back to an old yard
    std::string error;
    auto y = content::yard::ParseYard(ShippedText(), "yard.json", &error);
    ASSERT_TRUE(y) << error;
    EXPECT_EQ(y->bays[content::yard::kWash].label, "WASH & VACUUM");
    EXPECT_EQ(y->starts.size(), 3u);
    // The layout the game uses must have as many pads as the file parsed here.
    EXPECT_EQ(content::yard::Layout().pads.size(), y->pads.size());
}

TEST(YardFile, BrokenFieldsAreNamed) {
    // Each edit spoils one thing in a good yard, and the error must give its exact path. Erasing
    // bay 4 leaves 4 of 5; a rect of 5, 0, 1, 3 has x0 = 5 above x1 = 1; streets at 0, -75, 75
    // fail at index 1, because -75 is not above 0.
    struct Case {
        std::function<void(json&)> edit;
        std::string error;
    } cases[] = {
        {[](json& d) { d["bays"][2].erase("anchor"); }, "yard.json: bays[2].anchor: is missing"},
        {[](json& d) { d["bays"].erase(4); }, "yard.json: bays: must hold 5 entries, not 4"},
        {[](json& d) { d["starts"][0]["yaw"] = "east"; }, "yard.json: starts[0].yaw: must be a number"},
        {[](json& d) { d["buildings"][1]["rect"] = {5, 0, 1, 3}; },
         "yard.json: buildings[1].rect: must have x0 < x1 and z0 < z1"},
        {[](json& d) { d["delivery_pads"][0]["access"] = {1, 2, 3}; },
         "yard.json: delivery_pads[0].access: must be [x, z]"},
        {[](json& d) { d["roads"]["streets_x"] = {0, -75, 75}; }, "yard.json: roads.streets_x[1]: must be above the one before"},
        {[](json& d) { d["roads"]["lane_offset"] = 6; }, "yard.json: roads.lane_offset: must be less than half_width"},
        {[](json& d) { d["walls"] = {-92, -68, 92, 50}; }, "yard.json: walls: must enclose every road"},
        {[](json& d) { d.erase("second_car"); }, "yard.json: second_car: is missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        // Parsed anew for each case so that edits do not add up; a second fault could change which
        // error is reported.
        json doc = json::parse(ShippedText());
        c.edit(doc);
        std::string error;
        EXPECT_FALSE(content::yard::ParseYard(doc.dump(), "yard.json", &error));
        EXPECT_EQ(error, c.error);
    }
}
