#pragma once
// The interface object model: canvases, rectangles, texts, images, raw pictures and buttons,
// and the pointer service that turns touches and clicks into button events.
// Nothing here draws; the renderer reads these components and draws them.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/event.h"

namespace engine {

class Canvas;
class RectTransform;
class Button;

// An axis-aligned rectangle; y grows upward in canvas space and downward in screen space.
struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    float xMin() const { return x; }
    float yMin() const { return y; }
    float xMax() const { return x + width; }
    float yMax() const { return y + height; }
    Vec2 min() const { return {x, y}; }
    Vec2 max() const { return {x + width, y + height}; }
    Vec2 size() const { return {width, height}; }
    Vec2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    bool Contains(Vec2 p) const { return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height; }
    bool operator==(const Rect&) const = default;
};

// Pixels made at run time (downloads, generated pictures) that the renderer uploads.
struct Texture {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;  // RGBA8, top row first
    uint64_t version = 0;         // bump after editing pixels so the renderer uploads them again
    static std::shared_ptr<Texture> Create(int width, int height, Color fill = Color::White());
    // A picture whose size is known at once and whose pixels are made by `paint` the first time
    // they are needed (the renderer's upload, Paint()): a run that never draws it never pays.
    // `paint` gets the texture with its pixels cleared to transparent black.
    static std::shared_ptr<Texture> Later(int width, int height, std::function<void(Texture&)> paint);
    // Later, painted pixel by pixel: `colour` gets each pixel's centre (origin top-left, y down).
    static std::shared_ptr<Texture> PaintLater(int width, int height, std::function<Color(Vec2)> colour);
    // Makes the pixels of a picture made Later now (again after LetGoOfPixels); nothing for one
    // that has them.
    void Paint();
    // Frees the pixels of a picture made Later once the renderer holds them: Paint() makes the same
    // ones again if they are needed. False, pixels kept, for any other picture (the only copy).
    bool LetGoOfPixels();
    bool pending() const { return paint_ && !painted_; }
    bool valid() const {
        return width > 0 && height > 0 && pixels.size() == size_t(width) * size_t(height) * 4;
    }

private:
    std::function<void(Texture&)> paint_;
    bool painted_ = false;
};

// A picture an image shows: either a named picture the renderer knows, or a region of a texture.
struct Sprite {
    std::string name;                  // named picture; empty for texture sprites
    std::shared_ptr<Texture> texture;  // run-time pixels; null for named pictures
    Rect rect;                         // region of `texture` in pixels, origin at its lower-left; empty = all
    Vec2 pivot{0.5f, 0.5f};
    float pixelsPerUnit = 100.0f;

    Sprite() = default;
    Sprite(std::string n) : name(std::move(n)) {}
    Sprite(const char* n) : name(n ? n : "") {}
    static Sprite FromTexture(std::shared_ptr<Texture> tex, Rect region = {}, Vec2 pivot = {0.5f, 0.5f},
                              float pixelsPerUnit = 100.0f);

    bool empty() const { return name.empty() && !texture; }
    // Size in pixels: the region, else the whole texture, else the size registered for the name.
    Vec2 nativeSize() const;
    bool operator==(const Sprite& o) const {
        return name == o.name && texture == o.texture && rect == o.rect;
    }
};

// Named pictures, so images can take their native size and the renderer can find their pixels.
// Pictures the content paints belong to the scene being built: ClearScene (run before each scene
// builds) drops them, so no scene shows or keeps another's. The renderer's built-in pictures are
// registered by size only and stay for the run.
namespace SpriteLibrary {
void Register(const std::string& name, std::shared_ptr<Texture> texture);  // for this scene
void RegisterSize(const std::string& name, Vec2 size);  // size only (the renderer makes the pixels)
std::shared_ptr<Texture> Find(const std::string& name);
Vec2 Size(const std::string& name);  // (0, 0) when unknown
std::vector<std::string> ScenePictures();  // names registered with pixels, sorted
void ClearScene();
void Clear();
}  // namespace SpriteLibrary

// Root of an interface tree, drawn over the 3D view. Layout works in reference units: a canvas
// is referenceResolution big at that window size and scales to others by scaleFactor().
//
// A canvas lays out inside the safe area: the window less the strips something else owns (an ad
// banner). With Expand scaling the canvas is never smaller than referenceResolution in either
// direction, so a layout made for the reference size fits on every window shape; what is anchored
// to an edge or corner follows that edge.
class Canvas final : public Component {
    WW_COMPONENT(Canvas)
public:
    enum class ScaleMode {
        Expand,              // the smaller of width / reference and height / reference
        MatchWidthOrHeight,  // blends the two by matchWidthOrHeight
    };
    Vec2 referenceResolution{1280, 720};
    ScaleMode scaleMode = ScaleMode::Expand;
    float matchWidthOrHeight = 0.5f;  // 0 follows the width, 1 the height, between blends in log space
    int sortingOrder = 0;             // higher draws on top and gets pointers first
    bool fitSafeArea = true;          // off for overlays that own the strips (the ads themselves)

    // The window's size in pixels, shared by every canvas; the app sets it on start and resize.
    static void SetScreenSize(int width, int height);
    static Vec2 screenSize();
    // The part of the window canvases lay out in, in window pixels (origin top-left, y down);
    // kept within the window. Whoever takes a strip of the window sets it every frame it shows.
    static void SetSafeArea(Rect windowPixels);
    static void ResetSafeArea();  // the whole window
    static Rect safeArea();

    float scaleFactor() const;  // screen pixels per reference unit
    Vec2 size() const;          // the canvas in reference units (its area / scale factor)
    Rect area() const;          // the window pixels it lays out in (the safe area or the window)
    // Canvases that draw, bottom first: root canvases of active objects, by sortingOrder.
    static std::vector<Canvas*> InDrawOrder();
    // Active objects of this canvas tree in drawing order (parents before children, earlier
    // siblings before later ones); the canvas object itself first.
    std::vector<GameObject*> DrawList() const;
    // The last object of DrawList() that passes `isTarget`, has a RectTransform and contains the
    // point (window pixels): one walk, each rectangle worked out once from its parent's.
    GameObject* TopmostAt(Vec2 screenPos, bool (*isTarget)(const GameObject&)) const;
    // The same for several points in one walk: hits[i] becomes the topmost target at points[i]
    // where there is one (and is left as it was where there is none).
    void TopmostAt(const std::vector<Vec2>& points, bool (*isTarget)(const GameObject&),
                   std::vector<GameObject*>& hits) const;

    // One object's rectangle as the last walk worked it out, and what it was worked out from: the
    // next walk takes it again where all of that is bit for bit the same (the pointer service
    // walks every frame, and an interface mostly stands still).
    struct LayoutMemo {
        Mat4 parentToCanvas{1.0f};
        Rect parentRect;
        std::array<float, 18> inputs{};
        bool filled = false;
        bool hasRect = false;
        Mat4 toCanvas{1.0f};
        Rect rect;
    };

private:
    void TopmostAt(const Vec2* points, size_t count, bool (*isTarget)(const GameObject&), GameObject** hits) const;

    mutable std::vector<LayoutMemo> memo_;  // in walk order
};

// Layout rectangle of an interface object. The anchored position is the object's
// transform.localPosition() (x, y), and rotation and scale are the transform's, so tweens and game
// code move interface objects through the transform like any other object.
class RectTransform final : public Component {
    WW_COMPONENT(RectTransform)
public:
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 sizeDelta{100, 100};
    // Anchors to the whole window instead of the parent's rectangle (backdrops that should also
    // fill the strips outside the safe area). Its parents' own moves do not apply to it.
    bool ignoreSafeArea = false;

    Vec2 anchoredPosition() const;
    void SetAnchoredPosition(Vec2 p);
    // Edges relative to the anchors (lower-left and upper-right corners).
    Vec2 offsetMin() const;
    Vec2 offsetMax() const;
    void SetOffsetMin(Vec2 v);
    void SetOffsetMax(Vec2 v);
    // Sets sizeDelta so the rectangle has this size with the current anchors.
    void SetSize(Vec2 size);

    // The rectangle in this object's own space, relative to the pivot.
    Rect rect() const;
    // Bounds in canvas reference units, origin at the canvas's lower-left corner, y up.
    Rect GetCanvasRect() const;
    // Bounds in window pixels, origin at the top-left corner, y down (like pointer positions).
    Rect GetScreenRect() const;
    // Exact test in window pixels (follows rotation and scale).
    bool ContainsScreenPoint(Vec2 screenPos) const;
    // The root canvas of this object's tree (it sets the scale and the drawing order), or null.
    Canvas* canvas() const;
    // Four corners in canvas units: lower-left, upper-left, upper-right, lower-right.
    std::array<Vec2, 4> GetCanvasCorners() const;
};

// Something drawn in an interface rectangle.
class Graphic : public Component {
public:
    Color color = Color::White();
    bool raycastTarget = true;  // catches pointers (and blocks what lies under it)

    // Written by a Button that uses this graphic: the tint of its current state and, for sprite
    // swaps, the sprite of that state. The renderer draws color * stateTint.
    Color stateTint = Color::White();
    Sprite stateSprite;

    Color drawColor() const {
        return {color.r * stateTint.r, color.g * stateTint.g, color.b * stateTint.b, color.a * stateTint.a};
    }
    RectTransform* rectTransform() const { return GetComponent<RectTransform>(); }
};

enum class TextAnchor {
    UpperLeft, UpperCenter, UpperRight,
    MiddleLeft, MiddleCenter, MiddleRight,
    LowerLeft, LowerCenter, LowerRight,
};
enum class FontStyle { Normal, Bold, Italic, BoldAndItalic };

class Text final : public Graphic {
    WW_COMPONENT(Text)
public:
    Text() { raycastTarget = false; }  // labels do not block the buttons under them unless asked
    std::string text;
    int fontSize = 14;
    FontStyle fontStyle = FontStyle::Normal;
    TextAnchor alignment = TextAnchor::UpperLeft;
    float lineSpacing = 1.0f;
    bool wrap = true;  // wrap at the rectangle's width; off lets lines run past it
};

class Image final : public Graphic {
    WW_COMPONENT(Image)
public:
    enum class Type { Simple, Filled };
    enum class FillMethod { Horizontal, Vertical, Radial360 };
    // Where the fill starts: Horizontal 0 left, 1 right; Vertical 0 bottom, 1 top;
    // Radial360 0 bottom, 1 right, 2 top, 3 left.
    Sprite sprite;
    Sprite overrideSprite;  // shown instead of `sprite` while set
    Type type = Type::Simple;
    FillMethod fillMethod = FillMethod::Horizontal;
    int fillOrigin = 0;
    bool fillClockwise = true;
    bool preserveAspect = false;

    float fillAmount() const { return fillAmount_; }
    void SetFillAmount(float v);  // kept within 0..1; a value that is not a number counts as 0

    // What the renderer draws: the override, else a button's state sprite, else `sprite`.
    const Sprite& activeSprite() const;
    // Resizes the rectangle to the active sprite's size in pixels (no change when it has none).
    void SetNativeSize();

private:
    float fillAmount_ = 1.0f;
};

class RawImage final : public Graphic {
    WW_COMPONENT(RawImage)
public:
    std::shared_ptr<Texture> texture;
    Rect uvRect{0, 0, 1, 1};
};

enum class ButtonTransition { None, ColorTint, SpriteSwap };
enum class SelectionState { Normal, Highlighted, Pressed, Disabled };

struct ColorBlock {
    Color normalColor{1, 1, 1, 1};
    Color highlightedColor{0.96f, 0.96f, 0.96f, 1};
    Color pressedColor{0.78f, 0.78f, 0.78f, 1};
    Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
};

struct SpriteState {
    Sprite highlightedSprite, pressedSprite, disabledSprite;
};

// A pressable rectangle. onClick fires when a press ends over the button it began on;
// onPointerDown / onPointerUp bracket a hold (pedals, steering buttons). A held button that is
// hidden, disabled or made not interactable lets go at the next input pass (onPointerUp, no
// click); a destroyed one is forgotten without events.
class Button final : public Component {
    WW_COMPONENT(Button)
public:
    bool interactable = true;
    ButtonTransition transition = ButtonTransition::ColorTint;
    ColorBlock colors;
    SpriteState spriteState;
    Ref<Graphic> targetGraphic;  // empty: the Graphic on the button's own object
    Event<> onClick;
    Event<> onPointerDown;
    Event<> onPointerUp;

    // Interactable, enabled and on an active object.
    bool IsInteractable() const;
    bool isPressed() const { return pressCount_ > 0; }
    bool isHovered() const { return hovered_; }
    SelectionState currentState() const;
    Color currentTint() const;     // the colour block's entry for the state (white without tint)
    const Sprite& currentSprite() const;  // the sprite-swap entry for the state (empty for Normal)
    Graphic* graphic() const;      // targetGraphic, else the Graphic on this object
    // Writes the state's tint or sprite into the target graphic (the pointer service does it
    // every frame, before rendering).
    void ApplyVisualState();

    void RemapRefs(const CloneMap& map) override { map.Remap(targetGraphic); }

private:
    friend class UIEventSystem;
    int pressCount_ = 0;    // pointers holding this button
    bool hovered_ = false;  // a pointer is over it
};

// Turns pointers (touches, the mouse) into button events. Runs at the start of the frame after
// the input service. Pointers go to the topmost canvas (sortingOrder) first and, within a canvas,
// to the last-drawn object under them; the topmost raycast target takes the pointer and passes it
// up its parents to the nearest Button. Each pointer owns its own press, so several fingers can
// hold several controls at once.
class UIEventSystem final : public EngineService {
public:
    struct Pointer {
        int id = 0;
        Vec2 position{0, 0};  // window pixels, origin top-left
        bool down = false;    // a touch is down for as long as it exists; the mouse may hover up
    };
    // A pointer that was down goes up when it reports down = false (release: a click when over the
    // button it pressed); one that stops being reported is cancelled (its button lets go, no click).
    using PointerSource = std::function<std::vector<Pointer>()>;

    explicit UIEventSystem(Engine& engine);

    static constexpr int kMousePointerId = -2;

    // Where pointers come from. Without a source the service reads the input service: every touch
    // (ended ones as released, cancelled ones dropped), or the mouse's left button while no finger
    // is down. Install it after the input service so it sees this frame's input.
    void SetPointerSource(PointerSource source) { source_ = std::move(source); }
    static std::vector<Pointer> ReadInput();
    // Pointers for the next frame only (overrides the source for that frame).
    void FeedPointers(std::vector<Pointer> pointers);

    // Clicks a button as a tap on it would (down, up, click), wherever it is on screen.
    // False, with nothing fired, when it is not interactable or not on an active object.
    static bool Click(Button& button);
    static bool Click(GameObject& obj);  // the object's Button

    // Topmost raycast targets under a screen point, topmost first.
    std::vector<GameObject*> RaycastAll(Vec2 screenPos) const;
    // The Button a pointer at this point would press (null when none or when blocked).
    Button* ButtonAt(Vec2 screenPos) const;
    // ButtonAt for each point, in one walk of the canvases.
    std::vector<Button*> ButtonsAt(const std::vector<Vec2>& screenPositions) const;
    // True when the pointer (any pointer for -1) is over a raycast target of a canvas.
    bool IsPointerOverUI(int pointerId = -1) const;

    void OnInput() override;
    void OnLateFrame() override;  // button visuals, ready for the renderer

private:
    struct PointerState {
        Vec2 position{0, 0};
        bool down = false;
        Ref<Button> pressed;  // the button this pointer pressed
        Ref<Button> hovered;
    };
    void Process(const std::vector<Pointer>& pointers);
    void Release(PointerState& st, bool overSame);
    GameObject* TopTarget(Vec2 screenPos) const;
    std::vector<GameObject*> TopTargets(const std::vector<Vec2>& screenPositions) const;

    Engine& engine_;
    PointerSource source_;
    bool fed_ = false;
    std::vector<Pointer> feed_;
    std::unordered_map<int, PointerState> pointers_;
    std::vector<Ref<Button>> hoverMarks_;
};

}  // namespace engine
