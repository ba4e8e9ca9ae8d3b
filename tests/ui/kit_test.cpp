/*
 * Exercises the kit helpers that build UI objects, checking where they land, how they look and how
 * they react to taps. A shared fixture owns an engine with event and tween services plus one
 * canvas, and the tests add elements to that canvas. Layout checks resize the screen and read
 * rectangles back, while tap checks feed pointers and step frames so that clicks travel through
 * the event system. Screen size, click sound and palette are set through static or free functions,
 * not on the engine, so they have to be put back for the next test.
 */
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/tween/tween.h"
#include "engine/ui/kit.h"

using namespace engine;

namespace {

class KitTest : public ::testing::Test {
protected:
    KitTest() {
        // A fixed step keeps animation checks repeatable: four frames are exactly 0.5 seconds.
        engine.SetFrameTime(0.125);
        engine.AddService(std::make_unique<TweenService>(engine));
        Canvas::SetScreenSize(1280, 720);
    }
    ~KitTest() override {
        Canvas::SetScreenSize(1280, 720);
        kit::SetClickSound(nullptr);
    }
    // Feeds a press, a release and then no pointer, one frame each, so the next Tap starts afresh.
    // The point is in window pixels, so on the 1280x720 screen an element at canvas x = -200 is
    // hit at 640 - 200 = 440.
    void Tap(Vec2 at) {
        events->FeedPointers({{0, at, true}});
        engine.Frame();
        events->FeedPointers({{0, at, false}});
        engine.Frame();
        events->FeedPointers({});
        engine.Frame();
    }
    // Must stay declared before the two members below, whose initialisers already use it. Those
    // run ahead of the constructor body, so the event system is added before the tween service.
    Engine engine;
    UIEventSystem* events = engine.AddService(std::make_unique<UIEventSystem>(engine));
    GameObject* canvas = kit::AddCanvas("Canvas");
};

void ExpectRect(const Rect& r, Rect want) {
    EXPECT_NEAR(r.x, want.x, 1e-3f);
    EXPECT_NEAR(r.y, want.y, 1e-3f);
    EXPECT_NEAR(r.width, want.width, 1e-3f);
    EXPECT_NEAR(r.height, want.height, 1e-3f);
}

}  // namespace

// A pinned element keeps its place on the reference screen and follows its edge on wider and
// taller windows; one in the middle stays in the middle.
TEST_F(KitTest, PinnedElementsFollowTheirEdge) {
    // The box centre starts at (640 + 200, 360 + 40), so its lower-left corner is (790, 380)
    // whatever the pin. Widening by 320 moves a centre pin by 160 to 950 and a right pin by 320 to
    // 1110; 180 more height moves them by 90 for the middle and 180 for the top.
    struct Case {
        Vec2 pin;
        Rect wide;  // canvas rect on a 1600x720 window (canvas 1600x720 units)
        Rect tall;  // on 1280x900
    } cases[] = {
        {kit::anchor::kCentre, {950, 380, 100, 40}, {790, 470, 100, 40}},
        {kit::anchor::kTopRight, {1110, 380, 100, 40}, {790, 560, 100, 40}},
        {kit::anchor::kBottomLeft, {790, 380, 100, 40}, {790, 380, 100, 40}},
        {kit::anchor::kRight, {1110, 380, 100, 40}, {790, 470, 100, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "pin " << c.pin.x << "," << c.pin.y);
        GameObject* obj = kit::AddGroup(canvas, "Box", {.position = {200, 40}, .size = {100, 40}, .pin = c.pin});
        auto* rt = obj->GetComponent<RectTransform>();
        Canvas::SetScreenSize(1280, 720);
        ExpectRect(rt->GetCanvasRect(), {790, 380, 100, 40});
        Canvas::SetScreenSize(1600, 720);
        ExpectRect(rt->GetCanvasRect(), c.wide);
        Canvas::SetScreenSize(1280, 900);
        ExpectRect(rt->GetCanvasRect(), c.tall);
        Destroy(obj);
        engine.Frame();
    }
}

TEST_F(KitTest, ElementsTakeTheirStyleAndTheKindsOwnPicture) {
    const kit::Style style{.text = "Go", .color = {1, 0, 0, 1}, .textColor = {0, 0, 1, 1}, .fontSize = 40, .bold = true};
    Button* b = kit::AddButton(canvas, "Go", {.size = {200, 80}}, style);
    auto* img = b->GetComponent<Image>();
    // The style names no picture, so the button falls back to the one for its kind.
    EXPECT_EQ(img->sprite.name, "Button");
    EXPECT_EQ(img->color, Color(1, 0, 0, 1));
    auto* label = b->gameObject().transform.Find("Label")->gameObject().GetComponent<Text>();
    EXPECT_EQ(label->text, "Go");
    EXPECT_EQ(label->color, Color(0, 0, 1, 1));
    EXPECT_EQ(label->fontSize, 40);
    EXPECT_EQ(label->fontStyle, FontStyle::Bold);
    EXPECT_EQ(label->rectTransform()->sizeDelta, Vec2(200, 80));

    EXPECT_EQ(kit::AddPanel(canvas, "P", {}, {})->sprite.name, "RoundedPanel");
    Image* icon = kit::AddIcon(canvas, "I", {}, {.picture = "Star"});
    EXPECT_EQ(icon->sprite.name, "Star");
    EXPECT_FALSE(icon->raycastTarget);  // icons let taps through
    EXPECT_TRUE(kit::AddImage(canvas, "M", {}, {})->raycastTarget);
    Button* toggle = kit::AddToggle(canvas, "T", {}, {.text = "ignored", .picture = "switch_on"});
    EXPECT_EQ(toggle->transition, ButtonTransition::None);
    EXPECT_EQ(toggle->gameObject().transform.childCount(), 0);
    // Without text no label child is made, so code looking for "Label" must expect none.
    EXPECT_EQ(kit::AddButton(canvas, "Bare", {}, {})->gameObject().transform.childCount(), 0);
}

// A click sound plays only for the buttons that ask for it, through the pointer path.
TEST_F(KitTest, ClickSoundPlaysForButtonsThatAskForIt) {
    int sounds = 0;
    // The callback holds a reference to a local, so it must be cleared before this test returns.
    kit::SetClickSound([&sounds] { ++sounds; });
    kit::AddButton(canvas, "Loud", {.position = {-200, 0}, .size = {100, 100}}, {.clickSound = true});
    kit::AddButton(canvas, "Quiet", {.position = {200, 0}, .size = {100, 100}}, {});
    Tap({440, 360});
    EXPECT_EQ(sounds, 1);
    Tap({840, 360});
    EXPECT_EQ(sounds, 1);
    kit::SetClickSound(nullptr);
    Tap({440, 360});  // no sound player: nothing to call, no crash
    EXPECT_EQ(sounds, 1);
}

// The backdrop covers the window and takes taps meant for what lies behind; the window grows in
// every time the popup shows, in real time even with the game paused.
TEST_F(KitTest, PopupBlocksWhatIsBehindAndGrowsInEachTimeItShows) {
    int behind = 0, inside = 0;
    kit::AddButton(canvas, "Behind", {.position = {-500, 0}, .size = {100, 100}}, {})->onClick.AddListener([&] { ++behind; });
    kit::Popup popup = kit::AddPopup(canvas, "Ask", {.size = {400, 300}}, {.color = {0.2f, 0.2f, 0.2f, 1}});
    ASSERT_NE(popup.window, nullptr);
    EXPECT_EQ(popup.window->name, "AskWindow");
    kit::AddButton(popup.window, "Ok", {.size = {100, 60}}, {})->onClick.AddListener([&] { ++inside; });

    Tap({140, 360});
    EXPECT_EQ(behind, 0);
    // Ok sits at the window's centre, so this tap hits it at any stage of the grow-in.
    Tap({640, 360});
    EXPECT_EQ(inside, 1);

    engine.SetTimeScale(0);
    popup.root->SetActive(false);
    popup.root->SetActive(true);
    // The starting scale is applied on activation, before any frame runs.
    EXPECT_NEAR(popup.window->transform.localScale().x, 0.7f, 1e-4f);
    // With the time scale at 0, these frames advance the growth only because it runs on unscaled
    // time.
    for (int i = 0; i < 4; ++i) engine.Frame();
    EXPECT_NEAR(popup.window->transform.localScale().x, 1.0f, 1e-4f);
    engine.SetTimeScale(1);
}

TEST_F(KitTest, ListPlacesCellsInRowsOfItsColumns) {
    // Column is index % 5 and row is index / 5: index 9 gives column 4, row 1, so x = -380 + 4 *
    // 190 = 380 and y = 120 - 205 = -85.
    const kit::List grid{.first = {-380, 120}, .step = {190, -205}, .columns = 5, .cell = {120, 120}};
    struct Case {
        int index;
        Vec2 at;
    } cases[] = {{0, {-380, 120}}, {4, {380, 120}}, {5, {-380, -85}}, {9, {380, -85}}};
    for (const Case& c : cases) {
        EXPECT_EQ(grid.At(c.index).position, c.at) << c.index;
        EXPECT_EQ(grid.At(c.index).size, Vec2(120, 120));
    }
    const kit::List column{.first = {0, 80}, .step = {0, -110}, .columns = 0};  // 0 columns: one column
    EXPECT_EQ(column.At(2).position, Vec2(0, -140));
    const kit::List listed{.cells = {{-38, -78}, {0, -84}}};  // centres one by one
    EXPECT_EQ(listed.At(1).position, Vec2(0, -84));
}

TEST_F(KitTest, PaletteGivesNamedColoursAndWhiteForUnknownNames) {
    kit::Palette p;
    p.Set("orange", {1, 0.5f, 0, 1});
    p.Set("steel", {0.3f, 0.3f, 0.4f, 1});
    EXPECT_EQ(p["orange"], Color(1, 0.5f, 0, 1));
    EXPECT_FALSE(p.Find("mauve"));
    // White stands in for a missing colour, so only Find tells an unknown name from a real white.
    EXPECT_EQ(p["mauve"], Color::White());
    EXPECT_EQ(p.Names(), (std::vector<std::string>{"orange", "steel"}));
    kit::UsePalette(p);
    EXPECT_EQ(kit::Colour("steel"), Color(0.3f, 0.3f, 0.4f, 1));
    // The fixture does not reset the palette, so the test has to do it here.
    kit::UsePalette({});
}
