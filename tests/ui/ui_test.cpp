#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/ui/navigation.h"
#include "engine/ui/ui.h"

using namespace engine;

namespace {

void ExpectRect(const Rect& r, float x, float y, float w, float h) {
    EXPECT_NEAR(r.x, x, 1e-3f);
    EXPECT_NEAR(r.y, y, 1e-3f);
    EXPECT_NEAR(r.width, w, 1e-3f);
    EXPECT_NEAR(r.height, h, 1e-3f);
}

GameObject* MakeCanvas(const char* name, int sortingOrder = 0) {
    GameObject* obj = CreateObject(name);
    obj->AddComponent<RectTransform>();
    obj->AddComponent<Canvas>()->sortingOrder = sortingOrder;
    return obj;
}

// A rectangle under `parent`, centred on the parent's centre plus `pos`.
RectTransform* MakeRect(const char* name, GameObject* parent, Vec2 size, Vec2 pos = {0, 0}) {
    GameObject* obj = CreateObject(name, parent);
    auto* rt = obj->AddComponent<RectTransform>();
    rt->sizeDelta = size;
    rt->SetAnchoredPosition(pos);
    return rt;
}

struct Clicks {
    int down = 0, up = 0, click = 0;
};

Button* MakeButton(const char* name, GameObject* parent, Vec2 size, Vec2 pos, Clicks& log) {
    auto* rt = MakeRect(name, parent, size, pos);
    rt->gameObject().AddComponent<Image>();
    auto* b = rt->gameObject().AddComponent<Button>();
    b->onPointerDown.AddListener([&log] { ++log.down; });
    b->onPointerUp.AddListener([&log] { ++log.up; });
    b->onClick.AddListener([&log] { ++log.click; });
    return b;
}

class UiTest : public ::testing::Test {
protected:
    void SetUp() override { Canvas::SetScreenSize(1280, 720); }
    void TearDown() override {
        Canvas::SetScreenSize(1280, 720);
        Canvas::ResetSafeArea();
    }
    // One frame with these pointers (window pixels, origin top-left).
    void Frame(std::vector<UIEventSystem::Pointer> pointers) {
        events->FeedPointers(std::move(pointers));
        engine.Frame();
    }
    void Tap(Vec2 at, int id = 0) {
        Frame({{id, at, true}});
        Frame({{id, at, false}});
        Frame({});
    }
    Engine engine;
    UIEventSystem* events = engine.AddService(std::make_unique<UIEventSystem>(engine));
};

}  // namespace

TEST_F(UiTest, ScaleFactorBlendsWidthAndHeightInLogSpace) {
    struct Case {
        int w, h;
        float match, scale;
    } cases[] = {
        {1280, 720, 0.5f, 1.0f},   {2560, 1440, 0.5f, 2.0f},           {640, 360, 0.5f, 0.5f},
        {1920, 720, 0.5f, std::sqrt(1.5f)}, {1920, 720, 0.0f, 1.5f},   {1920, 720, 1.0f, 1.0f},
        {2560, 720, 0.5f, std::sqrt(2.0f)}, {1280, 1440, 0.5f, std::sqrt(2.0f)},
    };
    GameObject* obj = MakeCanvas("Canvas");
    auto* canvas = obj->GetComponent<Canvas>();
    for (const Case& c : cases) {
        Canvas::SetScreenSize(c.w, c.h);
        canvas->scaleMode = Canvas::ScaleMode::MatchWidthOrHeight;
        canvas->matchWidthOrHeight = c.match;
        EXPECT_NEAR(canvas->scaleFactor(), c.scale, 1e-4f) << c.w << "x" << c.h << " match " << c.match;
        EXPECT_NEAR(canvas->size().x * canvas->scaleFactor(), float(c.w), 1e-2f);
    }
    Canvas::SetScreenSize(0, -5);  // a minimised window reports nonsense: keep the last size
    EXPECT_EQ(Canvas::screenSize(), Vec2(1280, 1440));
}

// Expand keeps the reference size inside every window shape and the safe area: a layout made for
// 1280x720 stays whole, and edge-anchored objects follow the edges of what is left by a banner.
TEST_F(UiTest, ExpandedCanvasKeepsTheReferenceInsideTheSafeArea) {
    struct Case {
        int w, h;
        Rect safe;  // empty: the whole window
        float scale;
    } cases[] = {
        {1280, 720, {}, 1.0f},          {1280, 576, {}, 0.8f},  {960, 720, {}, 0.75f},
        {2560, 1080, {}, 1.5f},         {800, 600, {}, 0.625f},
        {1280, 720, {0, 0, 1280, 620}, 620.0f / 720.0f},  // a bottom banner 100 pixels high
        {1280, 720, {0, 100, 1280, 620}, 620.0f / 720.0f},  // the same at the top
    };
    GameObject* canvas = MakeCanvas("Canvas");
    RectTransform* corner = MakeRect("Corner", canvas, {100, 50});
    corner->anchorMin = corner->anchorMax = corner->pivot = {1, 0};  // bottom-right corner
    RectTransform* backdrop = MakeRect("Backdrop", canvas, {0, 0});
    backdrop->anchorMin = {0, 0};
    backdrop->anchorMax = {1, 1};
    backdrop->ignoreSafeArea = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " safe height " << c.safe.height);
        Canvas::SetScreenSize(c.w, c.h);
        if (c.safe.width > 0)
            Canvas::SetSafeArea(c.safe);
        else
            Canvas::ResetSafeArea();
        const Rect safe = Canvas::safeArea();
        auto* cv = canvas->GetComponent<Canvas>();
        EXPECT_NEAR(cv->scaleFactor(), c.scale, 1e-4f);
        EXPECT_GE(cv->size().x, 1280 - 1e-2f);
        EXPECT_GE(cv->size().y, 720 - 1e-2f);
        ExpectRect(corner->GetScreenRect(), safe.xMax() - 100 * c.scale, safe.yMax() - 50 * c.scale, 100 * c.scale,
                   50 * c.scale);
        ExpectRect(backdrop->GetScreenRect(), 0, 0, float(c.w), float(c.h));
        const float s = cv->scaleFactor();  // its own rectangle: the whole window in canvas units
        ExpectRect(backdrop->rect(), -0.5f * float(c.w) / s, -0.5f * float(c.h) / s, float(c.w) / s, float(c.h) / s);
    }
    // A safe area reaching outside the window is kept inside it.
    Canvas::SetScreenSize(1280, 720);
    Canvas::SetSafeArea({-50, -50, 5000, 300});
    ExpectRect(Canvas::safeArea(), 0, 0, 1280, 250);
}

TEST_F(UiTest, RectsFollowAnchorsPivotsParentsAndScale) {
    GameObject* canvas = MakeCanvas("Canvas");
    // Centre-anchored, moved right and up.
    RectTransform* centred = MakeRect("centred", canvas, {200, 100}, {100, 50});
    ExpectRect(centred->GetCanvasRect(), 640, 360, 200, 100);
    ExpectRect(centred->rect(), -100, -50, 200, 100);

    // Stretched over the canvas with a 20 x 10 margin.
    RectTransform* panel = MakeRect("panel", canvas, {-40, -20});
    panel->anchorMin = {0, 0};
    panel->anchorMax = {1, 1};
    ExpectRect(panel->GetCanvasRect(), 20, 10, 1240, 700);
    EXPECT_EQ(panel->offsetMin(), Vec2(20, 10));
    EXPECT_EQ(panel->offsetMax(), Vec2(-20, -10));

    // Pinned to the panel's top-left corner, below and right of it.
    RectTransform* corner = MakeRect("corner", &panel->gameObject(), {50, 50}, {5, -5});
    corner->anchorMin = corner->anchorMax = {0, 1};
    corner->pivot = {0, 1};
    ExpectRect(corner->GetCanvasRect(), 25, 655, 50, 50);

    // Widening the panel's edges moves its children with the corner they hang on.
    panel->SetOffsetMin(panel->offsetMin() - Vec2(40, 0));
    panel->SetOffsetMax(panel->offsetMax() + Vec2(40, 0));
    ExpectRect(panel->GetCanvasRect(), -20, 10, 1320, 700);
    ExpectRect(corner->GetCanvasRect(), -15, 655, 50, 50);

    // At twice the reference size, screen pixels double and y runs down from the top.
    Canvas::SetScreenSize(2560, 1440);
    ExpectRect(corner->GetScreenRect(), -30, 1440 - 705 * 2, 100, 100);
    ExpectRect(corner->GetCanvasRect(), -15, 655, 50, 50);  // layout units do not change
    Canvas::SetScreenSize(1280, 720);

    // The transform's scale and rotation apply around the pivot.
    centred->transform().SetLocalScale({2, 2, 1});
    ExpectRect(centred->GetCanvasRect(), 540, 310, 400, 200);
    centred->transform().SetLocalScale({1, 1, 1});
    centred->transform().SetLocalEulerAngles({0, 0, 90});
    ExpectRect(centred->GetCanvasRect(), 690, 310, 100, 200);
    // Hit tests follow the turned shape, not the unturned one (screen y runs down).
    EXPECT_TRUE(centred->ContainsScreenPoint({740, 720 - 500}));
    EXPECT_FALSE(centred->ContainsScreenPoint({830, 720 - 410}));

    // SetSize honours stretched anchors.
    panel->SetSize({600, 300});
    ExpectRect(panel->rect(), -300, -150, 600, 300);
}

TEST_F(UiTest, TopmostCanvasAndLaterSiblingTakeThePointer) {
    Clicks back, front, first, second;
    GameObject* low = MakeCanvas("Low", 0);
    GameObject* high = MakeCanvas("High", 5);
    // Created first but sorted above: sorting order, not creation order, decides.
    MakeButton("front", high, {100, 100}, {0, 0}, front);
    Button* full = MakeButton("back", low, {1280, 720}, {0, 0}, back);
    MakeButton("first", low, {100, 100}, {300, 0}, first);
    MakeButton("second", low, {100, 100}, {340, 0}, second);  // overlaps "first" on its right half
    // A picture on a button passes its pointer up to the button.
    RectTransform* icon = MakeRect("icon", &full->gameObject(), {40, 40}, {-400, 0});
    icon->gameObject().AddComponent<Image>();

    Tap({640, 360});  // centre: both canvases, high wins
    EXPECT_EQ(front.click, 1);
    EXPECT_EQ(back.click, 0);
    Tap({960, 360});  // x = 320 from centre: "first" and "second" overlap, the later sibling wins
    EXPECT_EQ(second.click, 1);
    EXPECT_EQ(first.click, 0);
    Tap({910, 360});  // x = 270: only "first"
    EXPECT_EQ(first.click, 1);
    Tap({240, 360});  // the icon inside the full-screen button
    EXPECT_EQ(back.click, 1);
    EXPECT_EQ(events->ButtonAt({640, 360}), high->transform.GetChild(0)->gameObject().GetComponent<Button>());
}

TEST_F(UiTest, DisabledAndInactiveButtonsIgnoreInput) {
    Clicks under, top;
    GameObject* canvas = MakeCanvas("Canvas");
    MakeButton("under", canvas, {300, 300}, {0, 0}, under);
    Button* topBtn = MakeButton("top", canvas, {100, 100}, {0, 0}, top);

    topBtn->interactable = false;  // shows but takes the pointer without acting on it
    Tap({640, 360});
    EXPECT_EQ(top.click + top.down + top.up, 0);
    EXPECT_EQ(under.click, 0);
    EXPECT_FALSE(UIEventSystem::Click(*topBtn));
    EXPECT_EQ(top.click, 0);
    EXPECT_EQ(topBtn->currentState(), SelectionState::Disabled);
    engine.Frame();
    EXPECT_EQ(topBtn->graphic()->stateTint, topBtn->colors.disabledColor);

    topBtn->interactable = true;
    topBtn->gameObject().SetActive(false);  // hidden objects are not there at all
    Tap({640, 360});
    EXPECT_EQ(top.click, 0);
    EXPECT_EQ(under.click, 1);
    EXPECT_FALSE(UIEventSystem::Click(*topBtn));

    topBtn->gameObject().SetActive(true);
    canvas->SetActive(false);  // a hidden canvas hides everything on it
    Tap({640, 360});
    EXPECT_EQ(under.click, 1);
    canvas->SetActive(true);
    EXPECT_TRUE(UIEventSystem::Click(topBtn->gameObject()));
    EXPECT_EQ(top.down, 1);
    EXPECT_EQ(top.up, 1);
    EXPECT_EQ(top.click, 1);
}

TEST_F(UiTest, HoldPressReleaseAndClickRules) {
    Clicks pedal, other;
    GameObject* canvas = MakeCanvas("Canvas");
    Button* pedalBtn = MakeButton("pedal", canvas, {100, 100}, {-300, 0}, pedal);
    MakeButton("other", canvas, {100, 100}, {300, 0}, other);
    const Vec2 onPedal{340, 360}, onOther{940, 360}, empty{640, 100};

    Frame({{0, onPedal, true}});
    EXPECT_EQ(pedal.down, 1);
    EXPECT_TRUE(pedalBtn->isPressed());
    for (int i = 0; i < 5; ++i) Frame({{0, onPedal, true}});  // held: no repeats
    EXPECT_EQ(pedal.down, 1);
    EXPECT_EQ(pedal.up, 0);
    Frame({{0, onPedal, false}});
    EXPECT_EQ(pedal.up, 1);
    EXPECT_EQ(pedal.click, 1);
    Frame({});

    // Press on one button, release over another: the pressed one lets go, nobody clicks.
    Frame({{0, onPedal, true}});
    Frame({{0, onOther, true}});
    Frame({{0, onOther, false}});
    EXPECT_EQ(pedal.up, 2);
    EXPECT_EQ(pedal.click, 1);
    EXPECT_EQ(other.down + other.click, 0);
    Frame({});

    // Press on nothing, release over a button: no click.
    Frame({{0, empty, true}});
    Frame({{0, onOther, true}});
    Frame({{0, onOther, false}});
    EXPECT_EQ(other.click, 0);
    Frame({});

    // A cancelled touch (it vanishes while down) lets go without a click.
    Frame({{0, onPedal, true}});
    Frame({});
    EXPECT_EQ(pedal.up, 3);
    EXPECT_EQ(pedal.click, 1);

    // A held control that gets hidden lets go at the next input pass, and the release after it
    // does not click.
    Frame({{0, onPedal, true}});
    EXPECT_EQ(pedal.down, 4);
    pedalBtn->gameObject().SetActive(false);
    Frame({{0, onPedal, true}});
    EXPECT_EQ(pedal.up, 4);
    pedalBtn->gameObject().SetActive(true);
    Frame({{0, onPedal, false}});
    EXPECT_EQ(pedal.up, 4);
    EXPECT_EQ(pedal.click, 1);
}

// Rectangles are worked out again only where what they are made from changed: a control that
// appears, moves, grows or gets covered under a mouse standing still is hovered and pressed
// exactly as if the mouse had just arrived.
TEST_F(UiTest, ControlsChangingUnderARestingPointer) {
    Clicks log, none;
    GameObject* canvas = MakeCanvas("Canvas");
    RectTransform* group = MakeRect("group", canvas, {400, 400});
    Button* b = MakeButton("b", &group->gameObject(), {100, 40}, {0, 0}, log);
    RectTransform* rt = b->GetComponent<RectTransform>();
    Button* cover = MakeButton("cover", canvas, {60, 60}, {250, 0}, none);
    cover->gameObject().SetActive(false);
    b->gameObject().SetActive(false);
    const Vec2 mouse{640 + 250, 360};
    const UIEventSystem::Pointer resting{UIEventSystem::kMousePointerId, mouse, false};
    Frame({resting});

    const struct Step {
        const char* what;
        std::function<void()> change;
        bool hovered;
    } steps[] = {
        {"appears away from the pointer", [&] { b->gameObject().SetActive(true); }, false},
        {"moves under it", [&] { rt->SetAnchoredPosition({250, 0}); }, true},
        {"shrinks and moves off", [&] { rt->sizeDelta = {20, 20}, rt->SetAnchoredPosition({200, 0}); }, false},
        {"its parent brings it back", [&] { group->SetAnchoredPosition({50, 0}); }, true},
        {"its parent doubles it off", [&] { group->transform().SetLocalScale({2, 2, 1}); }, false},
        {"its parent's size moves its anchor", [&] { group->transform().SetLocalScale({1, 1, 1}), rt->anchorMin = rt->anchorMax = {0.45f, 0.5f}; }, false},
        {"anchors back", [&] { rt->anchorMin = rt->anchorMax = {0.5f, 0.5f}; }, true},
        {"the window grows", [&] { Canvas::SetScreenSize(1920, 1080); }, false},
        {"the window shrinks back", [&] { Canvas::SetScreenSize(1280, 720); }, true},
        {"turned on its side, still under it", [&] { rt->sizeDelta = {100, 10}, rt->transform().SetLocalRotation(AngleAxis(90, {0, 0, 1})); }, true},
        {"a control is laid over it", [&] { cover->gameObject().SetActive(true); }, false},
        {"the cover stops taking pointers", [&] { cover->GetComponent<Image>()->raycastTarget = false, cover->SetEnabled(false); }, true},
        {"made not interactable", [&] { b->interactable = false; }, false},
        {"interactable again", [&] { b->interactable = true; }, true},
    };
    for (const Step& s : steps) {
        s.change();
        Frame({resting});
        EXPECT_EQ(b->isHovered(), s.hovered) << s.what;
        EXPECT_EQ(events->ButtonAt(mouse) == b, s.hovered) << s.what;
    }
    Frame({{UIEventSystem::kMousePointerId, mouse, true}});
    Frame({resting});
    EXPECT_EQ(log.down, 1);
    EXPECT_EQ(log.click, 1);
    EXPECT_EQ(none.down + none.click, 0);
}

TEST_F(UiTest, EachFingerOwnsItsPress) {
    Clicks gas, left, right;
    GameObject* canvas = MakeCanvas("Canvas");
    MakeButton("gas", canvas, {100, 100}, {500, -250}, gas);
    MakeButton("left", canvas, {100, 100}, {-500, -250}, left);
    MakeButton("right", canvas, {100, 100}, {-350, -250}, right);
    const Vec2 onGas{1140, 610}, onLeft{140, 610}, onRight{290, 610};

    Frame({{7, onGas, true}});
    Frame({{7, onGas, true}, {3, onLeft, true}});
    EXPECT_EQ(gas.down, 1);
    EXPECT_EQ(left.down, 1);
    Frame({{7, onGas, true}, {3, onLeft, false}});  // steering let go, still accelerating
    EXPECT_EQ(left.up, 1);
    EXPECT_EQ(left.click, 1);
    EXPECT_EQ(gas.up, 0);
    Frame({{7, onGas, true}, {4, onRight, true}});
    EXPECT_EQ(right.down, 1);
    Frame({{4, onRight, true}, {7, onGas, false}});
    EXPECT_EQ(gas.up, 1);
    EXPECT_EQ(right.up, 0);

    // Two fingers on one button: it is held until the last one lifts.
    Frame({{4, onRight, true}, {5, onRight, true}});
    EXPECT_EQ(right.down, 1);
    Frame({{5, onRight, true}, {4, onRight, false}});
    EXPECT_EQ(right.up, 0);
    Frame({{5, onRight, false}});
    EXPECT_EQ(right.up, 1);
    EXPECT_EQ(right.click, 2);
}

TEST_F(UiTest, ThrowingClickHandlerIsLoggedAndInputGoesOn) {
    log::Capture cap;
    Clicks c;
    GameObject* canvas = MakeCanvas("Canvas");
    Button* b = MakeButton("b", canvas, {100, 100}, {0, 0}, c);
    // A click that destroys its own button is fine too.
    b->onClick.AddListener([b] { Destroy(&b->gameObject()); });
    b->onClick.AddListener([] { throw std::runtime_error("bad handler"); });
    Tap({640, 360});
    EXPECT_EQ(c.click, 1);
    EXPECT_TRUE(cap.Contains("bad handler"));
    EXPECT_EQ(engine.Find("b"), nullptr);
    Tap({640, 360});
    EXPECT_EQ(c.click, 1);
}

TEST_F(UiTest, FillAmountStaysWithinZeroAndOne) {
    auto* img = CreateObject("bar")->AddComponent<Image>();
    EXPECT_EQ(img->fillAmount(), 1.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case {
        float in, out;
    } cases[] = {{0.25f, 0.25f}, {-0.5f, 0.0f}, {1.7f, 1.0f}, {nan, 0.0f}, {inf, 1.0f}, {-inf, 0.0f}};
    for (const Case& c : cases) {
        img->SetFillAmount(c.in);
        EXPECT_EQ(img->fillAmount(), c.out) << c.in;
    }
}

TEST_F(UiTest, SpritesAndNativeSize) {
    SpriteLibrary::RegisterSize("level_locked", {120, 90});
    GameObject* canvas = MakeCanvas("Canvas");
    auto* rt = MakeRect("level", canvas, {10, 10});
    rt->anchorMin = {0, 0};
    rt->anchorMax = {1, 1};
    auto* img = rt->gameObject().AddComponent<Image>();
    img->sprite = "level_locked";
    img->SetNativeSize();
    EXPECT_EQ(rt->anchorMax, rt->anchorMin);
    EXPECT_EQ(rt->sizeDelta, Vec2(120, 90));

    // A thumbnail cut from a downloaded picture's lower-left corner.
    auto tex = Texture::Create(256, 128, Color::Red());
    ASSERT_TRUE(tex->valid());
    EXPECT_EQ(tex->pixels[0], 255);
    EXPECT_EQ(tex->pixels[1], 0);
    img->overrideSprite = Sprite::FromTexture(tex, {0, 0, 160, 101}, {0, 0});
    EXPECT_EQ(&img->activeSprite(), &img->overrideSprite);
    img->SetNativeSize();
    EXPECT_EQ(rt->sizeDelta, Vec2(160, 101));
    EXPECT_FALSE(Texture::Create(-1, 5)->valid());

    // A scene's painted pictures go with it; a built-in name it painted over gets its own size back.
    SpriteLibrary::Register("level_locked", Texture::Create(64, 64));
    SpriteLibrary::Register("gift", Texture::Create(32, 16));
    EXPECT_EQ(SpriteLibrary::Size("level_locked"), Vec2(64, 64));
    EXPECT_EQ(SpriteLibrary::ScenePictures(), (std::vector<std::string>{"gift", "level_locked"}));
    SpriteLibrary::ClearScene();
    EXPECT_EQ(SpriteLibrary::Find("level_locked"), nullptr);
    EXPECT_EQ(SpriteLibrary::Size("level_locked"), Vec2(120, 90));
    EXPECT_EQ(SpriteLibrary::Find("gift"), nullptr);
    EXPECT_EQ(SpriteLibrary::Size("gift"), Vec2(0, 0));
    EXPECT_TRUE(SpriteLibrary::ScenePictures().empty());
    SpriteLibrary::Clear();
}

// A picture made later has its size at once (layout needs it) and its pixels only when first
// asked for, painted once.
TEST_F(UiTest, PicturesMadeLaterArePaintedOnceWhenFirstNeeded) {
    int paints = 0;
    std::vector<Vec2> centres;
    auto tex = Texture::PaintLater(2, 1, [&](Vec2 p) {
        ++paints;
        centres.push_back(p);
        return Color(1, 0, 0, p.x < 1 ? 1.0f : 0.5f);
    });
    EXPECT_EQ(Sprite::FromTexture(tex).nativeSize(), Vec2(2, 1));
    EXPECT_TRUE(tex->pending());
    EXPECT_FALSE(tex->valid());
    EXPECT_EQ(paints, 0);

    tex->Paint();
    tex->Paint();
    EXPECT_EQ(paints, 2);  // one call per pixel, one painting
    EXPECT_EQ(centres, (std::vector<Vec2>{{0.5f, 0.5f}, {1.5f, 0.5f}}));
    ASSERT_TRUE(tex->valid());
    EXPECT_FALSE(tex->pending());
    EXPECT_EQ(tex->version, 1u);
    EXPECT_EQ(tex->pixels, (std::vector<uint8_t>{255, 0, 0, 255, 255, 0, 0, 128}));
    EXPECT_FALSE(Texture::Later(0, 4, [](Texture&) { FAIL(); })->pending());

    // Uploaded, a picture made Later lets its pixels go and paints the same ones when asked again.
    ASSERT_TRUE(tex->LetGoOfPixels());
    EXPECT_TRUE(tex->pixels.empty());
    EXPECT_FALSE(tex->pending());
    tex->Paint();
    EXPECT_EQ(paints, 4);
    EXPECT_EQ(tex->pixels, (std::vector<uint8_t>{255, 0, 0, 255, 255, 0, 0, 128}));
    EXPECT_EQ(tex->version, 1u) << "the same pixels: nothing new to upload";
    auto only = Texture::Create(2, 1);
    EXPECT_FALSE(only->LetGoOfPixels());
    EXPECT_TRUE(only->valid()) << "a picture that cannot be painted again keeps its pixels";
}

// Arrow keys walk the reachable buttons, Return presses the focused one, Escape presses the
// topmost reachable way back; a popup's dimmed backdrop hides what lies under it from both.
TEST(UiNavigation, ArrowsReturnAndEscapeFollowWhatAPlayerCanReach) {
    Canvas::SetScreenSize(1280, 720);
    Engine engine;
    ScriptedInput& keys = *engine.AddService(std::make_unique<InputService>())->scripted();
    engine.AddService(std::make_unique<UIEventSystem>(engine));
    MenuNavigation& nav = *engine.AddService(std::make_unique<MenuNavigation>(engine));
    Clicks play, left, right, back, popupOk;
    GameObject* canvas = MakeCanvas("Canvas");
    Button* bPlay = MakeButton("Play", canvas, {200, 80}, {0, 0}, play);
    MakeButton("Left", canvas, {100, 80}, {-300, 0}, left);
    MakeButton("Right", canvas, {100, 80}, {300, 20}, right);
    Button* bBack = MakeButton("Back", canvas, {100, 80}, {-500, -300}, back);
    Clicks skipped;
    MakeButton("Pedal", canvas, {100, 80}, {500, -300}, skipped)->gameObject().AddComponent<NavigationSkip>();
    bPlay->gameObject().AddComponent<NavigationDefault>();
    bBack->gameObject().AddComponent<NavigationBack>();
    auto tap = [&](Key k) {
        keys.SetKey(k, true);
        engine.Frame();
        keys.SetKey(k, false);
        engine.Frame();
    };
    engine.Frame();
    ASSERT_EQ(nav.focused(), bPlay);
    tap(Key::RightArrow);
    EXPECT_EQ(nav.focused()->gameObject().name, "Right");
    tap(Key::RightArrow);  // nothing further right but the skipped pedal
    EXPECT_EQ(nav.focused()->gameObject().name, "Right");
    tap(Key::LeftArrow);
    tap(Key::LeftArrow);
    EXPECT_EQ(nav.focused()->gameObject().name, "Left");
    tap(Key::Return);
    EXPECT_EQ(left.click, 1);
    tap(Key::Escape);
    EXPECT_EQ(back.click, 1);

    // A popup over everything: its own buttons only, and its way back wins.
    RectTransform* shade = MakeRect("Shade", canvas, {0, 0});
    shade->anchorMin = {0, 0};
    shade->anchorMax = {1, 1};
    shade->gameObject().AddComponent<Image>();
    Button* ok = MakeButton("Ok", &shade->gameObject(), {160, 80}, {0, -100}, popupOk);
    ok->gameObject().AddComponent<NavigationBack>();
    ok->gameObject().AddComponent<NavigationDefault>();
    engine.Frame();
    EXPECT_EQ(nav.focused(), ok);
    EXPECT_EQ(nav.Focusable(), std::vector<Button*>{ok});
    tap(Key::Escape);
    EXPECT_EQ(popupOk.click, 1);
    EXPECT_EQ(back.click, 1);

    // The controls a player meets: the covered ones are listed as not reachable.
    auto controls = UsableControls(*engine.FindService<UIEventSystem>());
    ASSERT_EQ(controls.size(), 6u);
    for (const ControlView& c : controls) {
        EXPECT_TRUE(c.onScreen) << c.name;
        EXPECT_EQ(c.reachable, c.name == "Ok") << c.name;
    }
    EXPECT_EQ(controls.back().path, "Canvas/Shade/Ok");

    // Nothing left but skipped controls (a mission): no focus, until a button comes into reach.
    for (Transform* ch : canvas->transform.children())
        if (!ch->gameObject().GetComponent<NavigationSkip>()) ch->gameObject().SetActive(false);
    tap(Key::RightArrow);
    EXPECT_EQ(nav.focused(), nullptr);
    Clicks later;
    Button* resume = MakeButton("Resume", canvas, {100, 80}, {200, 0}, later);
    engine.Frame();
    EXPECT_EQ(nav.focused(), resume);
}

TEST(UiInput, TouchesAndMouseFromTheInputService) {
    Canvas::SetScreenSize(1280, 720);
    Engine e;
    ScriptedInput& in = *e.AddService(std::make_unique<InputService>())->scripted();
    e.AddService(std::make_unique<UIEventSystem>(e));
    Clicks c;
    MakeButton("b", MakeCanvas("Canvas"), {100, 100}, {0, 0}, c);
    const Vec2 centre{640, 360};

    in.SetTouch(3, centre);
    e.Frame();
    EXPECT_EQ(c.down, 1);
    in.ReleaseTouch(3);
    e.Frame();
    EXPECT_EQ(c.click, 1);

    in.SetTouch(4, centre);
    e.Frame();
    in.CancelTouch(4);  // the system took the touch: let go, no click
    e.Frame();
    e.Frame();
    EXPECT_EQ(c.up, 2);
    EXPECT_EQ(c.click, 1);

    in.SetMouse(centre);
    in.SetMouseButton(0, true);
    e.Frame();
    in.SetMouseButton(0, false);
    e.Frame();
    EXPECT_EQ(c.down, 3);
    EXPECT_EQ(c.click, 2);
}

// A scripted input has no mouse until a script moves or presses it: a headless run then reports no
// pointer at all, not one resting at the window's corner.
TEST(UiInput, ScriptedMouseExistsOnceMovedOrPressed) {
    const struct Case {
        const char* what;
        std::function<void(ScriptedInput&)> script;
        bool pointer, hovered, pressed;
    } cases[] = {
        {"never touched", [](ScriptedInput&) {}, false, false, false},
        {"moved to the corner", [](ScriptedInput& in) { in.SetMouse({0, 0}); }, true, true, false},
        {"pressed where it is", [](ScriptedInput& in) { in.SetMouseButton(0, true); }, true, true, true},
    };
    Canvas::SetScreenSize(1280, 720);
    for (const Case& c : cases) {
        Engine e;
        ScriptedInput& in = *e.AddService(std::make_unique<InputService>())->scripted();
        e.AddService(std::make_unique<UIEventSystem>(e));
        Clicks log;
        Button* corner = MakeButton("corner", MakeCanvas("Canvas"), {100, 100}, {-600, 320}, log);
        c.script(in);
        e.Frame();
        EXPECT_EQ(UIEventSystem::ReadInput().size(), c.pointer ? 1u : 0u) << c.what;
        EXPECT_EQ(corner->isHovered(), c.hovered) << c.what;
        EXPECT_EQ(corner->isPressed(), c.pressed) << c.what;
    }
}
