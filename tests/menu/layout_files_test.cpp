// The layout files: every one reads cleanly and gives the menu what its code asks for, an edited
// copy shows in the running scene without a rebuild, and bad files fall back with a clear line.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "content/files/content_files.h"
#include "content/scenes/layout_loader.h"
#include "content/scenes/scene_registry.h"
#include "engine/core/log.h"
#include "engine/ui/kit.h"
#include "menu_fixture.h"

namespace fs = std::filesystem;
namespace layouts = content::layouts;
using engine::GameObject;
using engine::Vec2;

namespace {

// Reads the whole file byte for byte. A file that cannot be opened gives an empty string rather
// than an error, so a wrong path surfaces later, when the text is parsed or searched.
std::string Slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
// Replaces whatever the file held. The temporary stream is closed at the end of the statement, so
// the text is written out before the next line reads the file.
void Spill(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

// Stands in for a screen's code as the target of a button. WW_METHODS registers Press by name,
// which is what lets a layout's "calls": "Counter.Press" find it; a name that is not registered,
// such as Jump, cannot be found.
struct Counter final : engine::Component {
    WW_COMPONENT(Counter)
    WW_METHODS(WW_METHOD(Counter, Press))
    int presses = 0;
    void Press() { ++presses; }
};

// Adds to the menu fixture the helpers for pointing the game at other layout files. The layout
// folder, the content folder and the current palette are set through free functions and outlive a
// test, so this class has to put them back.
class LayoutFiles : public MenuTest {
protected:
    // Runs before the MenuTest destructor. Both folders are reset before the palette is loaded, so
    // that colours a test installed or edited do not carry over into the next one. Scratch files
    // go last, when nothing points at them any more.
    ~LayoutFiles() override {
        layouts::SetLayoutDirectory("");
        content::files::SetContentDirectory("");
        layouts::LoadPalette();
        // The path is empty unless the test called Scratch().
        if (!scratch.empty()) fs::remove_all(scratch);
    }
    // Returns the first object with this name, inactive ones included, which is how a test can
    // check that a closed screen is hidden. The result is null when there is none, so callers that
    // expect a possible absence assert on it before using it.
    GameObject* Obj(const std::string& name) const {
        for (GameObject* o : eng.AllObjects())
            if (o->name == name) return o;
        return nullptr;
    }
    // The scenes must be registered before one can be loaded by name, and any other content folder
    // must be set before this call, because the load builds the screens from the files. The frame
    // afterwards lets the new scene's components run once.
    void LoadMenu() {
        content::RegisterGameScenes(eng);
        eng.LoadSceneNow(content::kMainMenuScene);
        Frames(1);
    }
    // A private folder under the temporary directory, removed after the test.
    fs::path Scratch() {
        // The process id keeps test programs running side by side out of each other's folder.
        // Leftovers from an earlier process with the same id are cleared first. A second call in
        // one test would wipe the files written after the first, so call it once and keep the
        // path.
        scratch = fs::temp_directory_path() / ("ww_layouts_" + std::to_string(::getpid()));
        fs::remove_all(scratch);
        fs::create_directories(scratch);
        return scratch;
    }
    // Picks the layout and palette messages out of everything that was logged. A layout line is
    // cut to start at "layout ", dropping whatever the logger put in front, so tests can compare
    // it exactly; a palette line is kept whole. The order of logging is preserved.
    static std::vector<std::string> LayoutLines(const engine::log::Capture& log) {
        std::vector<std::string> out;
        for (const std::string& l : log.Lines()) {
            if (const size_t at = l.find("layout "); at != std::string::npos) out.push_back(l.substr(at));
            else if (l.find("palette") != std::string::npos) out.push_back(l);
        }
        return out;
    }
    fs::path scratch;
};

}  // namespace

// Every file in the folder parses with no problem and holds what the game and its players look
// for; the menu and the mission built from all of them report nothing missing, no "calls"
// without its method and no unknown colour.
TEST_F(LayoutFiles, EveryFileLoadsAndHoldsTheElementsTheCodeNeeds) {
    const fs::path dir = layouts::LayoutDirectory();
    // Collects the faults of the palette and of every layout, and is compared once after the loop,
    // so one run lists them all instead of stopping at the first bad file.
    std::vector<std::string> problems;
    // The palette goes in before any layout is parsed, because ParseLayout looks colour names up
    // in the current palette and reports the ones it does not know.
    engine::kit::UsePalette(layouts::ParsePalette(Slurp(dir / "palette.json"), &problems));
    EXPECT_FALSE(engine::kit::CurrentPalette().Names().empty());
    // Maps each layout file to the element names that must be in it. A file may hold more than
    // these. Renaming one of them in a file means changing it here as well, and in the code that
    // asks for it.
    const std::map<std::string, std::vector<const char*>> needs = {
        {"main_menu.json", {"MainScreen", "PlayButton", "FreeCashButton", "SettingsButton", "ExitButton", "PrivacyPolicyButton"}},
        {"mission_modes.json", {"MissionModes", "EasyModeButton", "MediumModeButton", "HardModeButton", "ModesBackButton"}},
        {"level_picker.json", {"LevelPanel", "LevelGrid", "LevelButton", "StarRow", "TaskMarker", "LevelPlayButton", "LevelBackButton"}},
        {"garage.json", {"VehicleSelectionUI", "CarsPanel", "VehicleButton", "Stats", "ColorSwatch", "ColorBuyButton",
                         "GarageContinueButton", "GarageBackButton", "NoEnergyPopUp", "PurchasePopUp", "EnergyFill"}},
        {"top_bar.json", {"TotalCash", "TotalScore"}},
        {"settings.json", {"SettingsPanel", "MusicSwitch", "SoundSwitch", "TiltBox", "ButtonsBox", "SettingsBackButton"}},
        {"loading.json", {"LoadingPanel", "ProgressBar", "LevelNo", "ContinueButton"}},
        {"quit.json", {"QuitPanel", "YesButton", "NoButton"}},
        {"free_cash.json", {"FreeCashPopUp", "FreeCashMsg", "FreeCashWatchButton", "FreeCashCloseButton"}},
        {"pause.json", {"PausePanel", "Card", "ResumeBtn", "ReplayBtn", "HomeBtn", "ControlsBtn"}},
        {"game_over.json", {"GameOverPanel", "Card", "ReplayBtn", "HomeBtn"}},
        {"level_complete.json", {"LevelCompletePanel", "Card", "Level", "Star1", "Star2", "Star3", "LevelBonus",
                                 "StarBonus", "RingBonus", "TotalBonus", "HomeBtn", "ReplayBtn", "NextBtn"}},
        {"crash_popup.json", {"CrashPopUp", "Card", "Message", "ReviveBtn", "BackBtn"}},
        {"mission_loading.json", {"LoadingScreen", "Backdrop", "Gear"}},
        {"mission_hud.json", {"ControlSettings", "TiltBtn", "ButtonsBtn", "InstructionText", "PauseBtn", "TaskTimerPanel",
                              "Time", "SkipBtn", "TaskDescription", "TaskDescriptionText", "CrashedImg", "MapSwitch"}},
        {"driving_hud.json", {"DrivingControls", "LeftBtn", "LeftBtnIcon", "RightBtn", "BackBtn", "HandbrakeBtn",
                              "ForwardBtn", "BoostBtn", "CameraBtn", "ResetBtn", "PoliceLightBtn", "SettingsBtn", "Gauges",
                              "Tick", "Needle", "Gear", "Speed", "BoostFill", "VehiclesBtn"}},
        {"save_notice.json", {"Strip", "Text"}},
        {"vehicle_settings.json", {"ControlSettingsPopup", "Title", "TiltBtn", "ButtonsBtn"}},
        {"daily_bonus.json", {"DailyBonusPopUp", "Day", "WeekEndDay", "CollectedMark", "Amount", "DayLabel", "Coin",
                              "WeekEndCoin", "DailyBonusCloseButton"}},
        {"daily_bonus_button.json", {"DailyBonusButton", "Label"}},
        {"more_games_menu.json", {"MoreGamesButton", "FeaturedGameButton", "MoreGamesStrip", "MoreGamesStripTitle",
                                  "MoreGamesStripEmpty", "MoreGamesEntries"}},
        {"more_games_entry.json", {"MoreGamesEntry", "EntryIcon", "EntryTitle"}},
        {"games_catalogue.json", {"GamesCataloguePanel", "CatalogueWindow", "CataloguePublisher", "CatalogueCloseButton",
                                  "Android", "LargeImage", "LargeGame", "ThumbStrip", "Thumbs", "Selecter", "GamesIcon"}},
        {"more_games_interstitial.json", {"FeaturedInterstitial", "FeaturedAccount", "FeaturedExitButton", "FeaturedShot",
                                          "FeaturedIcon", "FeaturedTitle", "FeaturedStars", "FeaturedDownloadButton"}},
        {"more_games_banner.json", {"MoreGamesBanner", "BannerIcon", "BannerTitle", "BannerAccount", "BannerDownloadButton"}},
        {"splash.json", {"Background", "SplashImage", "TapHint", "Loading_txt", "TapArea"}},
        {"minimap.json", {"Minimap", "Frame", "Map", "Traffic", "Target", "Player"}},
        {"economy_popup.json", {"EconomyPopUp", "Title", "Coin", "Cash", "XP", "Level", "LevelNumber", "LevelBar", "XPBar",
                                "HomeButton", "ReplayButton"}},
        {"lucky_picker.json", {"LuckyLevelStrip", "LuckyBonusButton", "LuckyLock", "LuckyBonusText"}},
        {"lucky_level.json", {"LuckyLevelStrip", "LuckyBonusButton", "LuckyLock", "LuckyBonusText", "LuckyHand",
                              "LuckyPrizePanel", "LuckyPrize", "LuckyPrizeMsg", "LuckyDrawButton", "LuckyCloseButton"}},
    };
    // Together with the size check after the loop this compares both ways: a file in the folder
    // but not in the table stops at the assertion, and a table entry with no file leaves the set
    // smaller than the table.
    std::set<std::string> seen;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string file = entry.path().filename().string();
        if (entry.path().extension() != ".json" || file == "palette.json") continue;
        seen.insert(file);
        SCOPED_TRACE(file);
        const std::vector<layouts::ElementDef> defs = layouts::ParseLayout(Slurp(entry.path()), file, &problems);
        // Has to be an assertion: needs.at(file) below would throw for an unlisted file.
        ASSERT_TRUE(needs.contains(file)) << "a new layout file: add what the code needs from it here";
        for (const char* name : needs.at(file)) {
            bool found = false;
            for (const layouts::ElementDef& d : defs) found = found || d.name == name;
            EXPECT_TRUE(found) << name;
        }
    }
    EXPECT_EQ(seen.size(), needs.size());
    EXPECT_EQ(problems, std::vector<std::string>{});

    // Parsing alone cannot show a method that does not exist or an element the code asks for in
    // vain; those are logged only when screens are built. So both scenes are loaded under a fresh
    // capture, which must hold no layout or palette line.
    engine::log::Capture log;
    LoadMenu();
    eng.LoadSceneNow(content::kGamePlayScene);
    Frames(1);
    EXPECT_EQ(LayoutLines(log), std::vector<std::string>{});
}

// A designer moves a button and renames it in a copy of the game's content folder, changes a
// colour of the palette and moves and renames the games catalogue's title: the scene built from
// that copy shows them all, and the buttons still work.
TEST_F(LayoutFiles, AnEditedCopyShowsInTheRunningSceneWithoutARebuild) {
    // The whole content folder is copied, not just its layouts, because SetContentDirectory
    // replaces all of it at once.
    const fs::path content = Scratch() / "content";
    fs::copy(content::files::ContentDirectory(), content, fs::copy_options::recursive);
    const fs::path copy = content / "layouts";
    // Replaces the first occurrence of an exact piece of text, spacing included, so reformatting a
    // shipped file means updating the strings below. The assertion leaves only the lambda: the
    // failure is recorded, but the test goes on with that file unedited.
    auto edit = [](const fs::path& file, const std::string& from, const std::string& to) {
        std::string text = Slurp(file);
        const size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        Spill(file, text.replace(at, from.size(), to));
    };
    // Only the caption and the position change. The element's name stays PlayButton, since that is
    // what the code and the lookups below go by.
    edit(copy / "main_menu.json", R"("text": "PLAY", "position": [0, -170])", R"("text": "START", "position": [120, -150])");
    // The Play button's file is not given a new colour: its image must change because it refers to
    // this palette entry by name.
    edit(copy / "palette.json", R"("orange": [1.0, 0.56, 0.12, 1])", R"("orange": [0.5, 0.25, 1, 1])");
    edit(copy / "games_catalogue.json", R"("text": "More games", "position": [0, 212])",
         R"("text": "Our games", "position": [-60, 200])");
    // Comes after the edits and before the load, as the scene reads its files while it is being
    // built.
    content::files::SetContentDirectory(content.string());

    LoadMenu();
    // The games catalogue is copied from its template each time it opens.
    ASSERT_TRUE(engine::UIEventSystem::Click(*Obj("MoreGamesButton")));
    Frames(1);
    // Looked up only after the click and a frame, when the opened copy exists.
    GameObject* title = Obj("CatalogueTitle");
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(title->activeInHierarchy());
    EXPECT_EQ(title->GetComponent<engine::Text>()->text, "Our games");
    EXPECT_EQ(title->GetComponent<engine::RectTransform>()->anchoredPosition(), Vec2(-60, 200));
    ASSERT_TRUE(engine::UIEventSystem::Click(*Obj("CatalogueCloseButton")));
    Frames(1);
    // Reads the same object after closing, so this relies on the catalogue being hidden, not
    // destroyed, by its close button.
    EXPECT_FALSE(title->activeInHierarchy());

    GameObject* play = Obj("PlayButton");
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(play->GetComponent<engine::RectTransform>()->anchoredPosition(), Vec2(120, -150));
    EXPECT_EQ(play->GetComponentInChildren<engine::Text>(true)->text, "START");
    EXPECT_EQ(play->GetComponent<engine::Image>()->color, engine::Color(0.5f, 0.25f, 1, 1));
    // Leaving the main screen proves that the moved and recaptioned button is still wired to its
    // method.
    ASSERT_TRUE(engine::UIEventSystem::Click(*play));
    EXPECT_FALSE(Obj("MainScreen")->activeInHierarchy());
}

// Each problem is one line naming the file, the element and the field; the field keeps its
// default, and an element without a usable kind or name is left out.
TEST_F(LayoutFiles, BadFieldsAreNamedAndFallBack) {
    // Holds a single colour, so "mauve" is sure to be unknown, while the row with the misspelt key
    // "colour" uses a valid value and can fail only because of its key.
    engine::kit::Palette palette;
    palette.Set("orange", {1, 0.5f, 0, 1});
    engine::kit::UsePalette(palette);
    // The error is just the start of the expected line, and elements is how many survive parsing.
    // Faults in the file's structure, or a missing or unknown kind or name, leave 0; a bad field
    // leaves 1. An element without a name is reported by its position counted from 1, hence
    // "element 1". Of two elements sharing a name, one remains.
    struct Case {
        const char* text;
        const char* error;
        size_t elements;
    } cases[] = {
        {"{not json", "t.json: is not valid JSON", 0},
        {R"({"elements": {}})", "t.json: elements: must be a list of elements", 0},
        {R"({"elements": [{"kind": "button"}]})", "t.json: element 1: name: is missing", 0},
        {R"({"elements": [{"kind": "dial", "name": "A"}]})", "t.json: A: kind: is not a kind of element: dial", 0},
        {R"({"elements": [{"name": "A"}]})", "t.json: A: kind: is missing", 0},
        {R"({"elements": [{"kind": "label", "name": "A", "position": [1]}]})", "t.json: A: position: must be [x, y]", 1},
        {R"({"elements": [{"kind": "label", "name": "A", "pin": "middle"}]})", "t.json: A: pin: must be one of centre", 1},
        {R"({"elements": [{"kind": "label", "name": "A", "color": "mauve"}]})",
         "t.json: A: color: the palette has no colour named mauve", 1},
        {R"({"elements": [{"kind": "label", "name": "A", "color": [2, 0, 0]}]})", "t.json: A: color: must be a palette name", 1},
        {R"({"elements": [{"kind": "label", "name": "A", "colour": "orange"}]})", "t.json: A: colour: is not a known field", 1},
        {R"({"elements": [{"kind": "label", "name": "A", "font_size": 0}]})", "t.json: A: font_size: must be a whole number", 1},
        {R"({"elements": [{"kind": "label", "name": "A", "calls": "X.Y"}]})", "t.json: A: calls: only buttons", 1},
        {R"({"elements": [{"kind": "button", "name": "A", "calls": "Press"}]})", "t.json: A: calls: must be Class.Method", 1},
        {R"({"elements": [{"kind": "label", "name": "A"}, {"kind": "icon", "name": "A"}]})", "t.json: A: name: is used twice", 1},
        {R"({"elements": [{"kind": "icon", "name": "A", "rotation": 400}]})", "t.json: A: rotation: must be a number from -360", 1},
        {R"({"elements": [{"kind": "icon", "name": "A", "rotation": "half"}]})", "t.json: A: rotation: must be a number", 1},
        {R"({"elements": [{"kind": "icon", "name": "A", "pivot": [0.5, 2]}]})", "t.json: A: pivot: must be [x, y] from 0 to 1", 1},
        {R"({"elements": [{"kind": "icon", "name": "A", "wrap": false}]})", "t.json: A: wrap: only labels and buttons", 1},
        {R"({"elements": [{"kind": "label", "name": "A", "wrap": "no"}]})", "t.json: A: wrap: must be true or false", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> errors;
        const std::vector<layouts::ElementDef> defs = layouts::ParseLayout(c.text, "t.json", &errors);
        EXPECT_EQ(defs.size(), c.elements);
        // Exactly one message per fault: no follow-up complaints about the same element. It also
        // guards errors[0] below.
        ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(errors);
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test. The rest of the message, such as the list of allowed pins, is free to
        // change.
        EXPECT_EQ(errors[0].rfind(c.error, 0), 0u) << errors[0];
        // One set of checks serves every row, because no row sets a valid value other than a
        // default. A bad value is dropped whole, not adjusted: rotation 400 becomes 0, not 360 or
        // 40, and pivot [0.5, 2] becomes the centre. Keep to this when adding rows, or these
        // checks will fail.
        if (!defs.empty()) {
            EXPECT_EQ(defs[0].place.position, Vec2(0, 0));
            EXPECT_EQ(defs[0].style.color, engine::Color::White());
            // Compared with a fresh Style, so changing the default size does not break the test.
            EXPECT_EQ(defs[0].style.fontSize, engine::kit::Style{}.fontSize);
            EXPECT_TRUE(defs[0].calls.empty());
            EXPECT_EQ(defs[0].place.rotation, 0);
            EXPECT_EQ(defs[0].place.pivot, Vec2(0.5f, 0.5f));
            EXPECT_TRUE(defs[0].style.wrap);
        }
    }
}

// A screen whose file is broken or missing shows what it can: the code still gets an object for
// every name it asks for (hidden), and a button whose method cannot be found is logged and left
// without it while the others work.
TEST_F(LayoutFiles, ABrokenOrMissingScreenShowsWhatItCan) {
    const fs::path dir = Scratch();
    // One element works and three fail in different ways: a known class without the method, a
    // class this screen was not given, and a parent that no earlier element defines.
    Spill(dir / "screen.json", R"({"elements": [
        {"kind": "group", "name": "Screen", "stretch": true},
        {"kind": "button", "name": "Works", "parent": "Screen", "size": [100, 50], "calls": "Counter.Press"},
        {"kind": "button", "name": "NoMethod", "parent": "Screen", "calls": "Counter.Jump"},
        {"kind": "button", "name": "NoTarget", "parent": "Screen", "calls": "Garage.Open"},
        {"kind": "label", "name": "Lost", "parent": "Nowhere"}
    ]})");
    layouts::SetLayoutDirectory(dir.string());
    GameObject* root = engine::kit::AddCanvas("Canvas");
    auto* counter = root->AddComponent<Counter>();

    engine::log::Capture log;
    layouts::Layout ui = layouts::BuildLayout("screen", root);
    // Finish resolves "Class.Method" against these components only, so Garage is unknown here even
    // though the game has such a class.
    engine::Component* targets[] = {counter};
    ui.Finish(targets);
    EXPECT_FALSE(ui.Has("Lost"));
    // The caller gets a real button, so code that sets it up needs no null check; being inactive,
    // it never appears on the screen.
    engine::Button* absent = ui.Get<engine::Button>("Absent");
    ASSERT_NE(absent, nullptr);
    EXPECT_FALSE(absent->gameObject().activeSelf());
    // The order matters and follows the calls above: building reports the lost parent, Finish the
    // two bindings in file order, and Get the absent element last.
    EXPECT_EQ(LayoutLines(log), (std::vector<std::string>{
                                    "layout screen.json: Lost: parent: no element Nowhere before it; left out",
                                    "layout screen.json: NoMethod: calls: Counter has no method named Jump",
                                    "layout screen.json: NoTarget: calls: this screen has no Garage to call",
                                    "layout screen.json: Absent: is missing; a hidden stand-in takes its place",
                                }));
    ASSERT_TRUE(engine::UIEventSystem::Click(*ui.Object("Works")));
    EXPECT_EQ(counter->presses, 1);
    // A button without a method still accepts the click; nothing is called.
    EXPECT_TRUE(engine::UIEventSystem::Click(*ui.Object("NoMethod")));

    // Cleared so that the count below covers the second screen only. With no file at all, Get
    // still returns an object for the name, and the unreadable file is logged once.
    log.Clear();
    layouts::Layout none = layouts::BuildLayout("nothing", root);
    EXPECT_NE(none.Get<engine::Text>("Title"), nullptr);
    EXPECT_EQ(log.Count("nothing.json: cannot be read"), 1);
}

// A screen built again (every visit to its scene) follows its file and the palette as they are
// now: an edit of the same length, a colour changed under the same name; and its problems are
// reported on every build, not only the first.
TEST_F(LayoutFiles, AScreenBuiltAgainFollowsItsFileAndPaletteAndReportsItsProblemsEachTime) {
    const fs::path dir = Scratch();
    // The pin is wrong on purpose: it gives every build exactly one problem to report without
    // affecting the text or the colour.
    const std::string text = R"({"elements": [{"kind": "label", "name": "Title", "text": "AAAA", "color": "ink", "pin": "middle"}]})";
    Spill(dir / "screen.json", text);
    layouts::SetLayoutDirectory(dir.string());
    engine::kit::Palette ink;
    ink.Set("ink", {0.25f, 0.5f, 0.75f, 1});
    engine::kit::UsePalette(ink);
    GameObject* root = engine::kit::AddCanvas("Canvas");
    // Builds the screen anew and checks it. The capture lives for one call, so a count of 1 means
    // this very build reported the problem. The label is taken from this build's Layout, not
    // searched for under the root that all the builds share.
    auto build = [&](const char* want, engine::Color colour) {
        engine::log::Capture log;
        layouts::Layout ui = layouts::BuildLayout("screen", root);
        auto* label = ui.Get<engine::Text>("Title");
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text, want);
        EXPECT_EQ(label->color, colour);
        EXPECT_EQ(log.Count("screen.json: Title: pin: must be one of"), 1);
        EXPECT_EQ(ui.errors().size(), 1u);
    };
    build("AAAA", {0.25f, 0.5f, 0.75f, 1});
    // Nothing has changed since the last build, which is when a remembered result could swallow
    // the message.
    build("AAAA", {0.25f, 0.5f, 0.75f, 1});
    std::string edited = text;
    // Four letters for four: the file keeps its size, so a check by size alone would miss the
    // edit.
    edited.replace(edited.find("AAAA"), 4, "BBBB");
    Spill(dir / "screen.json", edited);
    build("BBBB", {0.25f, 0.5f, 0.75f, 1});
    // Now the file stays as it is and only the palette changes, so the name "ink" has to be
    // resolved again on each build.
    ink.Set("ink", {1, 0, 0, 1});
    engine::kit::UsePalette(ink);
    build("BBBB", {1, 0, 0, 1});
}

// Turned elements turn about their pivot (copies of a template too), and a caption kept on one
// line stays so on a label and on a button's own label.
TEST_F(LayoutFiles, RotationPivotAndWrapReachTheBuiltObjects) {
    const fs::path dir = Scratch();
    // The needle's pivot lies at an eighth of its height, 80 * 0.125 = 10 units from one end, and
    // halfway across its width.
    Spill(dir / "screen.json", R"({"elements": [
        {"kind": "icon", "name": "Needle", "size": [16, 80], "pivot": [0.5, 0.125], "rotation": 175},
        {"kind": "icon", "name": "Arrow", "rotation": -90, "template": true},
        {"kind": "label", "name": "Caption", "text": "A long caption", "wrap": false},
        {"kind": "button", "name": "Key", "text": "GAS", "wrap": false},
        {"kind": "label", "name": "Wrapped", "text": "Lines"}
    ]})");
    layouts::SetLayoutDirectory(dir.string());
    GameObject* root = engine::kit::AddCanvas("Canvas");
    layouts::Layout ui = layouts::BuildLayout("screen", root);
    // Copies the template under a new name and at a new position. The rotation is not passed, so
    // it has to come from the template.
    GameObject* copy = ui.Copy("Arrow", root, "Arrow1", {10, 0});
    // No element here has "calls", so there are no targets to give.
    ui.Finish({});
    EXPECT_EQ(ui.errors(), std::vector<std::string>{});

    auto turn = [](GameObject* o) { return o->transform.localEulerAngles().z; };
    EXPECT_NEAR(turn(ui.Object("Needle")), 175, 1e-3);
    EXPECT_EQ(ui.Object("Needle")->GetComponent<engine::RectTransform>()->pivot, Vec2(0.5f, 0.125f));
    // Angles are read back in the range from 0 to 360, so the file's -90 appears as 270.
    EXPECT_NEAR(turn(copy), 270, 1e-3);
    EXPECT_NEAR(turn(ui.Object("Caption")), 0, 1e-3);
    EXPECT_FALSE(ui.Get<engine::Text>("Caption")->wrap);
    // A button's caption is a Text on a child object, so the setting has to be passed on to it.
    EXPECT_FALSE(ui.Object("Key")->GetComponentInChildren<engine::Text>(true)->wrap);
    // Without the field, wrapping stays on.
    EXPECT_TRUE(ui.Get<engine::Text>("Wrapped")->wrap);
}

// An element named like the object a screen is built on is built on that object: a template's
// root made by the engine gets the file's place and components, and so do its copies.
TEST_F(LayoutFiles, AnElementNamedLikeTheRootIsBuiltOnIt) {
    const fs::path dir = Scratch();
    // EntryTitle names Entry as its parent, while EntryIcon names none and so falls to the root.
    // As Entry is the root itself, both end up side by side directly under it.
    Spill(dir / "entry.json", R"({"elements": [
        {"kind": "button", "name": "Entry", "size": [180, 116], "color": [0, 0, 1, 1]},
        {"kind": "label", "name": "EntryTitle", "parent": "Entry", "text": "Game"},
        {"kind": "icon", "name": "EntryIcon", "position": [0, 14]}
    ]})");
    layouts::SetLayoutDirectory(dir.string());
    GameObject* entry = eng.CreateTemplate("Entry");
    layouts::Layout ui = layouts::BuildLayout("entry", entry);
    ui.Finish({});
    EXPECT_EQ(ui.errors(), std::vector<std::string>{});
    // The same object, not a child of the same name: the engine's template is what later gets
    // copied, so the button and its size must sit on it.
    EXPECT_EQ(ui.Object("Entry"), entry);
    EXPECT_EQ(ui.Object("EntryIcon")->transform.parent(), &entry->transform);

    GameObject* copy = engine::Instantiate(*entry, engine::kit::AddCanvas("Canvas"), false);
    copy->SetActive(true);
    // The title and the icon, and no nested Entry between them and the root.
    EXPECT_EQ(copy->transform.childCount(), 2);
    EXPECT_EQ(copy->GetComponent<engine::RectTransform>()->sizeDelta, Vec2(180, 116));
    // Size, button and colour are read from the copy's own root, showing that what the file added
    // to the template is carried over by Instantiate.
    ASSERT_NE(copy->GetComponent<engine::Button>(), nullptr);
    EXPECT_EQ(copy->GetComponent<engine::Image>()->color, engine::Color(0, 0, 1, 1));
    EXPECT_EQ(copy->GetComponentInChildren<engine::Text>(true)->text, "Game");
}
