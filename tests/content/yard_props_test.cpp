// The bays' props file: a broken prop is named with its field and taken from the built-in copy,
// which is the shipped file itself.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>

#include "content/files/content_files.h"
#include "content/levels/yard_props.h"
#include "engine/core/log.h"

namespace content::yard {
// The text compiled into the program, declared extern so that it links to the definition
// elsewhere.
extern const char kShippedYardProps[];
}

using content::yard::Prop;
using content::yard::PropRole;
using content::yard::YardProps;
using nlohmann::json;

namespace {
std::string ShippedText() { return content::files::ReadContentFile("levels/yard_props.json", nullptr).value_or(""); }
// The pointer leads into the props passed in and lasts only as long as they do. It is null when
// the prop was left out, which the kitchen case relies on; the other callers read through it and
// need the prop to be there.
const Prop* Find(const YardProps& p, const std::string& name) {
    for (const Prop& prop : p.bayProps)
        if (prop.name == name) return &prop;
    return nullptr;
}
// Gives the prop's place in the file, because the log lines name props by index. For an unknown
// name it marks the test failed and returns 0, so the caller can go on with a number.
size_t IndexOf(const json& doc, const std::string& name) {
    for (size_t i = 0; i < doc["bay_props"].size(); ++i)
        if (doc["bay_props"][i]["name"] == name) return i;
    ADD_FAILURE() << "no prop " << name;
    return 0;
}
}  // namespace

TEST(YardProps, ShippedPropsAndTheirBuiltInCopyAgree) {
    EXPECT_EQ(ShippedText(), content::yard::kShippedYardProps);
    engine::log::Capture cap;
    // No fallback props are passed, as the shipped file must parse without needing them.
    const YardProps p = content::yard::ParseYardProps(ShippedText(), "yard_props.json", nullptr);
    // The streamed part is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(cap.Lines().empty()) << cap.Lines().front();
    // Each moving part the bays' code drives is there once.
    for (PropRole role : {PropRole::PaintDoor, PropRole::Lifter, PropRole::PaintSmoke, PropRole::WashingPanel}) {
        // Counted over all props, so a role that is absent (0) fails just as one given twice (2)
        // does.
        int n = 0;
        for (const Prop& prop : p.bayProps) n += prop.role == role ? 1 : 0;
        EXPECT_EQ(n, 1) << int(role);
    }
    EXPECT_GT(p.lotLines.count, 0);
}

TEST(YardProps, ABrokenPropIsNamedAndTakenFromTheBuiltInCopy) {
    // The fallback handed to each parse below, and the source of the expected counts.
    const YardProps shipped = content::yard::ParseYardProps(ShippedText(), "yard_props.json", nullptr);
    const json doc0 = json::parse(ShippedText());
    const size_t lift = IndexOf(doc0, "LiftPlatform"), chest = IndexOf(doc0, "ToolChest");
    // Most faults bring back the built-in prop: a lift height of "high" gives 1.6 again. An
    // unknown bay drops the prop instead, so the chest is then not found. Faults outside a single
    // prop fall back by section: the lot lines, or the whole list when bay_props is no list.
    struct Case {
        std::function<void(json&)> edit;
        std::string error;  // the one line logged
        std::function<void(const YardProps&)> check;
    } cases[] = {
        {[&](json& d) { d["bay_props"][lift]["rise"]["height"] = "high"; },
         "yard_props.json: bay_props[" + std::to_string(lift) + "].rise.height: must be a number; using the built-in copy of it",
         [](const YardProps& p) { EXPECT_EQ(Find(p, "LiftPlatform")->height, 1.6f); }},
        {[&](json& d) { d["bay_props"][chest]["bay"] = "kitchen"; },
         "yard_props.json: bay_props[" + std::to_string(chest) +
             "].bay: must be one of paint, wash, lift, oil, engine; left out",
         [](const YardProps& p) { EXPECT_EQ(Find(p, "ToolChest"), nullptr); }},
        {[&](json& d) { d["bay_props"][chest]["mesh"] = "sphere"; },
         "yard_props.json: bay_props[" + std::to_string(chest) + "].mesh: must be \"box\" or \"cylinder\"; using the built-in copy of it",
         [](const YardProps& p) { EXPECT_EQ(Find(p, "ToolChest")->mesh, content::yard::PropMesh::Box); }},
        {[&](json& d) { d["bay_props"][lift]["parts"][0]["colour"] = {1, 0}; },
         "yard_props.json: bay_props[" + std::to_string(lift) + "].parts[0].colour: must be [r, g, b] or [r, g, b, a]; using the built-in copy of it",
         [](const YardProps& p) { EXPECT_EQ(Find(p, "LiftPlatform")->parts.size(), 2u); }},
        {[&](json& d) { d["bay_props"][chest]["swing"] = {{"to", {0, 0, 0}}, {"seconds", 1}}; },
         "yard_props.json: bay_props[" + std::to_string(chest) + "].swing: only goes with its role; using the built-in copy of it",
         [](const YardProps& p) { EXPECT_EQ(Find(p, "ToolChest")->role, PropRole::None); }},
        {[](json& d) { d["lot_lines"].erase("count"); },
         "yard_props.json: lot_lines.count: is missing; using the built-in lot lines",
         [&](const YardProps& p) { EXPECT_EQ(p.lotLines.count, shipped.lotLines.count); }},
        {[](json& d) { d["bay_props"] = 3; },
         "yard props: yard_props.json: bay_props: must be a list; using the props the game was built with",
         [&](const YardProps& p) { EXPECT_EQ(p.bayProps.size(), shipped.bayProps.size()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        // A fresh copy for each case, so the lift and chest indexes taken from the unedited
        // document stay right.
        json doc = doc0;
        c.edit(doc);
        engine::log::Capture cap;
        const YardProps p = content::yard::ParseYardProps(doc.dump(), "yard_props.json", &shipped);
        // One fault must give one line, no more; the check also guards the indexing that follows.
        ASSERT_EQ(cap.Lines().size(), 1u);
        // A search, not an equality, so text around the expected message does not matter.
        EXPECT_NE(cap.Lines()[0].find(c.error), std::string::npos) << cap.Lines()[0];
        c.check(p);
    }
}

// Every mission loads the yard: each load follows the file as it is now, and a broken file is
// reported at every load, not only the first.
TEST(YardProps, EachLoadFollowsTheFileAndReportsItsProblems) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("ww_yard_" + std::to_string(::getpid()));
    const json doc0 = json::parse(ShippedText());
    fs::create_directories(dir / "levels");
    // From here the loader reads the scratch folder, which holds nothing but the props file
    // written below.
    content::files::SetContentDirectory(dir.string());
    const size_t lift = IndexOf(doc0, "LiftPlatform");
    // The stream is a temporary, closed at the end of the statement, so the text is on disk before
    // the next load.
    auto write = [&](const json& d) { std::ofstream(dir / "levels" / "yard_props.json") << d.dump(); };
    auto height = [](const YardProps& p) { return Find(p, "LiftPlatform")->height; };

    write(doc0);
    EXPECT_EQ(height(content::yard::LoadYardProps()), 1.6f);
    json taller = doc0;
    // Going from 1.6 to 1.7 leaves the file size as it was, and the write follows at once, so a
    // loader that judged by size alone would still answer 1.6.
    taller["bay_props"][lift]["rise"]["height"] = 1.7;  // the same length of text
    write(taller);
    EXPECT_EQ(height(content::yard::LoadYardProps()), 1.7f);
    json broken = doc0;
    broken["bay_props"][lift]["rise"]["height"] = "high";
    write(broken);
    // Each round has its own capture and expects one line; a message logged once per run would
    // give 0 in the second round. The height is the built-in 1.6, not the 1.7 of the last good
    // load.
    for (int load = 0; load < 2; ++load) {
        engine::log::Capture cap;
        EXPECT_EQ(height(content::yard::LoadYardProps()), 1.6f);
        EXPECT_EQ(cap.Count("rise.height: must be a number"), 1);
    }
    // A good file after a broken one is taken up again, so the failure leaves nothing behind.
    write(taller);
    EXPECT_EQ(height(content::yard::LoadYardProps()), 1.7f);
    // The setting outlives this test, so it is cleared before its folder is deleted.
    content::files::SetContentDirectory("");
    fs::remove_all(dir);
}
