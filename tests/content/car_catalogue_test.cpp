// The car catalogue file: the list sets how many cars there are; a broken entry is named with its
// field and replaced by a whole car, so the garage and the missions always have drivable cars.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

#include "content/cars/car_data.h"
#include "content/files/content_files.h"

using content::cars::Catalogue;
using nlohmann::json;

namespace {
// Each call parses the file again, so a test can edit the document it gets without touching what
// another case sees. If the file cannot be opened the text stays empty and json::parse throws,
// which fails the calling test instead of letting it go on with an empty document.
json Shipped() {
    std::ifstream in(content::files::ContentPath("cars/cars.json"));
    std::ostringstream s;
    s << in.rdbuf();
    return json::parse(s.str());
}
}  // namespace

TEST(CarCatalogue, ShippedFileHoldsFiveCarsAndTheirPaints) {
    std::vector<std::string> errors;
    const Catalogue c = content::cars::ParseCatalogue(Shipped().dump(), "cars.json", &errors);
    // The streamed message is evaluated only when the expectation fails, that is when errors holds
    // something, so front() is not called on an empty vector.
    EXPECT_TRUE(errors.empty()) << errors.front();
    ASSERT_EQ(c.cars.size(), 5u);
    EXPECT_EQ(c.cars[4].name, "Sports");
    EXPECT_EQ(c.cars[4].price, 10000);
    EXPECT_TRUE(c.cars[3].lightBar.has_value());
    EXPECT_FALSE(c.cars[0].lightBar.has_value());
    EXPECT_TRUE(c.cars[0].frontDrive && !c.cars[0].backDrive);
    EXPECT_EQ(c.paints.size(), 6u);
}

// Each case makes one edit to a fresh document and expects one error line with the field's path,
// five cars still in their places, and whatever its own check asks. The replacement copies the
// first good car but keeps the entry's name when it has one. An entry that is just the number 7
// has none, so index 2 becomes "Car 3", counted from one.
TEST(CarCatalogue, BrokenEntriesAreNamedAndReplacedByAWholeCar) {
    struct Case {
        const char* what;
        std::function<void(json&)> edit;
        std::string error;  // the one line the problem gives
        std::function<void(const Catalogue&)> check;
    } cases[] = {
        {"missing field", [](json& d) { d["cars"][1].erase("price"); }, "cars.json: cars[1].price: is missing",
         [](const Catalogue& c) {
             EXPECT_EQ(c.cars[1].name, "Saloon");  // its own name on the first good car
             EXPECT_EQ(c.cars[1].price, c.cars[0].price);
             EXPECT_EQ(c.cars[1].mass, c.cars[0].mass);
         }},
        {"wrong type", [](json& d) { d["cars"][2]["handling"]["grip"] = "high"; },
         "cars.json: cars[2].handling.grip: must be a number",
         [](const Catalogue& c) { EXPECT_EQ(c.cars[2].grip, c.cars[0].grip); }},
        {"misspelt field", [](json& d) { d["cars"][0]["wheels"]["radious"] = 0.3; },
         "cars.json: cars[0].wheels.radious: is not a known field",
         [](const Catalogue& c) {
             EXPECT_EQ(c.cars[0].name, "Hatchback");
             EXPECT_EQ(c.cars[0].wheelRadius, c.cars[1].wheelRadius);  // the first good car is the saloon
         }},
        {"unknown trim colour", [](json& d) { d["cars"][3]["trim"]["bumper"] = "gold"; },
         "cars.json: cars[3].trim.bumper: names no trim colour: \"gold\"",
         [](const Catalogue& c) { EXPECT_FALSE(c.cars[3].lightBar.has_value()); }},
        {"out of range", [](json& d) { d["cars"][4]["handling"]["drive"] = "sideways"; },
         "cars.json: cars[4].handling.drive: must be one of front, back, all, not \"sideways\"",
         [](const Catalogue& c) { EXPECT_EQ(c.cars[4].name, "Sports"); }},
        {"broken paint", [](json& d) { d["paints"][2]["colour"] = json::array({2, 0, 0}); },
         "cars.json: paints[2].colour[0]: must be 0 to 1, not 2",
         [](const Catalogue& c) {
             // A failed ASSERT inside this lambda returns from the lambda only. That is enough to
             // protect the index on the next line.
             ASSERT_EQ(c.paints.size(), 6u);
             EXPECT_EQ(c.paints[2].colour, c.paints[0].colour);
         }},
        {"nameless entry", [](json& d) { d["cars"][2] = 7; }, "cars.json: cars[2]: must be an object",
         [](const Catalogue& c) { EXPECT_EQ(c.cars[2].name, "Car 3"); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // A new copy for each case, since edits left over from an earlier one would add their own
        // errors and break the count of one.
        json doc = Shipped();
        k.edit(doc);
        std::vector<std::string> errors;
        const Catalogue c = content::cars::ParseCatalogue(doc.dump(), "cars.json", &errors);
        // Exactly one: the fault must be reported, and replacing the car must not raise further
        // errors. It also guards errors[0] below.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0], k.error);
        ASSERT_EQ(c.cars.size(), 5u);
        k.check(c);
    }
}

TEST(CarCatalogue, TheListSetsHowManyCarsThereAre) {
    struct Case {
        size_t entries, cars;
        std::string error;  // "" when none
    } cases[] = {
        {6, 6, ""},
        {1, 1, ""},
        {0, 1, "cars.json: cars: must hold 1 to 10 cars, not 0"},
        {11, 10, "cars.json: cars: must hold 1 to 10 cars, not 11"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.entries);
        json doc = Shipped();
        json list = json::array();
        for (size_t i = 0; i < k.entries; ++i) {
            // The shipped cars are reused in turn, so with 11 entries the last one, index 10, is a
            // copy of car 0 again. Name and price are then overwritten to tell the copies apart.
            json car = doc["cars"][i % 5];
            car["name"] = "Car" + std::to_string(i);
            car["price"] = 1000 * int(i);
            list.push_back(car);
        }
        // Assigned only after the loop, because the loop still copies its entries from the shipped
        // list.
        doc["cars"] = list;
        std::vector<std::string> errors;
        const Catalogue c = content::cars::ParseCatalogue(doc.dump(), "cars.json", &errors);
        EXPECT_EQ(errors.empty() ? "" : errors.front(), k.error);
        ASSERT_EQ(c.cars.size(), k.cars);
        // The price shows which entry each car came from: with 11 entries the cars must cost 0 to
        // 9000 in order, so the one at 10000 was dropped. With no entries the single car is the
        // built-in one, priced at 100000000.
        for (size_t i = 0; i < c.cars.size(); ++i) EXPECT_EQ(c.cars[i].price, k.entries ? 1000 * int(i) : 100000000);
    }
}

// An empty text, one cut off in the middle and a valid document whose root is an array all end the
// same way: a single error about the whole document, one usable car and one paint.
TEST(CarCatalogue, AFileThatCannotBeReadStillGivesACarAndAPaint) {
    for (const char* text : {"", "{\"cars\": [", "[]"}) {
        SCOPED_TRACE(text);
        std::vector<std::string> errors;
        const Catalogue c = content::cars::ParseCatalogue(text, "cars.json", &errors);
        ASSERT_EQ(errors.size(), 1u);
        // rfind with position 0 matches only at the start, so this checks the prefix and leaves
        // the rest of the message, which depends on the text, open.
        EXPECT_EQ(errors[0].rfind("cars.json: (document): ", 0), 0u) << errors[0];
        ASSERT_EQ(c.cars.size(), 1u);
        EXPECT_FALSE(c.cars[0].exhausts.empty());
        EXPECT_EQ(c.cars[0].name, "Car 1");
        EXPECT_EQ(c.paints.size(), 1u);
    }
}
