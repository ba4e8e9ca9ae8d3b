// Canvases, sprites and rectangle layout.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/ui/ui.h"

namespace engine {

// ---- textures and sprites ----

std::shared_ptr<Texture> Texture::Create(int width, int height, Color fill) {
    auto t = std::make_shared<Texture>();
    // A side out of range gives an empty texture and not a null pointer, so callers can use the
    // result without a null check.
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return t;  // stays !valid()
    t->width = width;
    t->height = height;
    t->pixels.resize(size_t(width) * size_t(height) * 4);
    // Clamps before rounding so that a colour outside 0..1 cannot wrap round in a byte; 0.5
    // becomes 127.5 and rounds to 128.
    auto byte = [](float v) { return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    const uint8_t px[4] = {byte(fill.r), byte(fill.g), byte(fill.b), byte(fill.a)};
    for (size_t i = 0; i < t->pixels.size(); i += 4) std::copy(px, px + 4, t->pixels.begin() + long(i));
    return t;
}

// Keeps only the size and the painter. The pixel buffer stays empty until Paint, so width and
// height can be used for layout before any memory is spent on the picture.
std::shared_ptr<Texture> Texture::Later(int width, int height, std::function<void(Texture&)> paint) {
    auto t = std::make_shared<Texture>();
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return t;  // stays !valid()
    t->width = width;
    t->height = height;
    t->paint_ = std::move(paint);
    return t;
}

std::shared_ptr<Texture> Texture::PaintLater(int width, int height, std::function<Color(Vec2)> colour) {
    // The lambda owns the colour function, which must stay callable after the first painting,
    // since Paint may run it again once the pixels were let go.
    return Later(width, height, [colour = std::move(colour)](Texture& t) {
        auto byte = [](float v) { return uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
        for (int y = 0; y < t.height; ++y)
            for (int x = 0; x < t.width; ++x) {
                // Samples the middle of each pixel: the first one asks for {0.5, 0.5}.
                const Color c = colour({float(x) + 0.5f, float(y) + 0.5f});
                uint8_t* px = &t.pixels[(size_t(y) * size_t(t.width) + size_t(x)) * 4];
                px[0] = byte(c.r), px[1] = byte(c.g), px[2] = byte(c.b), px[3] = byte(c.a);
            }
    });
}

void Texture::Paint() {
    // Nothing to do without a painter or while the painted pixels are still held. After
    // LetGoOfPixels the buffer is empty, so the next call paints again.
    if (!paint_ || (painted_ && !pixels.empty())) return;
    // Sized and cleared before the painter runs, so it can index the whole buffer, and whatever it
    // leaves untouched is transparent.
    pixels.assign(size_t(width) * size_t(height) * 4, 0);
    paint_(*this);
    if (!painted_) ++version;  // painted again, the pixels are the same: nothing to upload anew
    painted_ = true;
}

bool Texture::LetGoOfPixels() {
    // Pixels are dropped only when a painter can bring them back. A texture from Create has none,
    // and its buffer may be the only copy.
    if (!paint_ || !painted_) return false;
    std::vector<uint8_t>().swap(pixels);  // `= {}` would keep the capacity
    return true;
}

Sprite Sprite::FromTexture(std::shared_ptr<Texture> tex, Rect region, Vec2 pivot, float pixelsPerUnit) {
    Sprite s;
    s.texture = std::move(tex);
    s.rect = region;
    s.pivot = pivot;
    // Zero, negative or NaN falls back to 100, so SetNativeSize can divide by it.
    s.pixelsPerUnit = pixelsPerUnit > 0 ? pixelsPerUnit : 100.0f;
    return s;
}

// The first known size wins: the sprite's region, then its whole texture, then what the library
// holds for its name. Zero means the size is unknown.
Vec2 Sprite::nativeSize() const {
    if (rect.width > 0 && rect.height > 0) return rect.size();
    if (texture && texture->width > 0 && texture->height > 0) return {float(texture->width), float(texture->height)};
    if (!name.empty()) return SpriteLibrary::Size(name);
    return {0, 0};
}

namespace SpriteLibrary {
namespace {
struct Entry {
    std::shared_ptr<Texture> texture;
    Vec2 size{0, 0};
    Vec2 builtinSize{0, 0};  // what RegisterSize gave; the name falls back to it when the scene ends
};
std::unordered_map<std::string, Entry>& Table() {
    static std::unordered_map<std::string, Entry> table;
    return table;
}
}  // namespace

// Replaces the picture and the current size but leaves builtinSize alone. A name registered at
// 200x80 and then given a 64x64 texture reports 64x64 until ClearScene, and 200x80 again after it.
void Register(const std::string& name, std::shared_ptr<Texture> texture) {
    Entry& e = Table()[name];
    // Read before the next line moves the pointer away.
    e.size = texture ? Vec2(float(texture->width), float(texture->height)) : Vec2(0, 0);
    e.texture = std::move(texture);
}
void RegisterSize(const std::string& name, Vec2 size) {
    Entry& e = Table()[name];
    // Overwrites the current size too, so calling this after Register hides the texture's own
    // size.
    e.size = e.builtinSize = size;
}
std::shared_ptr<Texture> Find(const std::string& name) {
    auto it = Table().find(name);
    return it == Table().end() ? nullptr : it->second.texture;
}
Vec2 Size(const std::string& name) {
    auto it = Table().find(name);
    return it == Table().end() ? Vec2(0, 0) : it->second.size;
}
std::vector<std::string> ScenePictures() {
    std::vector<std::string> names;
    for (const auto& [name, e] : Table())
        if (e.texture) names.push_back(name);
    std::sort(names.begin(), names.end());
    return names;
}
// Drops the pictures and puts the registered sizes back. Names that had only a picture are left
// with no size and are removed.
void ClearScene() {
    auto& table = Table();
    for (auto it = table.begin(); it != table.end();) {
        Entry& e = it->second;
        e.texture.reset();
        e.size = e.builtinSize;
        // erase returns the following iterator; stepping on from the erased one would be invalid.
        it = e.size == Vec2(0, 0) ? table.erase(it) : std::next(it);
    }
}
void Clear() { Table().clear(); }
}  // namespace SpriteLibrary

// ---- canvas ----

namespace {
Vec2 g_screen{1280, 720};
bool g_hasSafeArea = false;
Rect g_safeArea;

float ScaleFor(Vec2 area, Vec2 reference, Canvas::ScaleMode mode, float match) {
    // Written as a negated test so that NaN falls back to 1 as well; callers divide by the result.
    if (!(area.x > 0 && area.y > 0 && reference.x > 0 && reference.y > 0)) return 1.0f;
    // The smaller ratio keeps both sides at least as large as the reference: a 1600x720 window on
    // a 1280x720 reference gives min(1.25, 1) = 1 and a canvas 1600 units wide.
    if (mode == Canvas::ScaleMode::Expand) return std::min(area.x / reference.x, area.y / reference.y);
    // Blend in log space, so doubling one side and halving the other cancels out.
    float lw = std::log2(area.x / reference.x);
    float lh = std::log2(area.y / reference.y);
    // 0 follows the width, 1 the height, and a match that is not finite counts as halfway. For
    // 2560x360 on 1280x720 the logs are 1 and -1, which at 0.5 blend to 0 and so to a scale of 1.
    float m = std::isfinite(match) ? std::clamp(match, 0.0f, 1.0f) : 0.5f;
    return std::exp2(lw + (lh - lw) * m);
}

Rect WholeScreen() { return {0, 0, g_screen.x, g_screen.y}; }

// Layout defaults for an interface tree that has no canvas above it.
const Canvas& DefaultCanvas() {
    static const Canvas c;
    return c;
}

// True for an enabled canvas with no enabled canvas above it. One nested in another is laid out as
// an ordinary child. `out` is written only on success, and callers rely on it staying null
// otherwise.
bool IsRootCanvas(const GameObject& obj, const Canvas*& out) {
    const Canvas* c = obj.GetComponent<Canvas>();
    if (!c || !c->enabled()) return false;
    for (const Transform* p = obj.transform.parent(); p; p = p->parent())
        if (const Canvas* up = p->gameObject().GetComponent<Canvas>(); up && up->enabled()) return false;
    out = c;
    return true;
}

// An object's own rectangle (relative to its pivot) and the matrix from its space to canvas units
// (origin at the canvas's lower-left corner).
struct Frame {
    Mat4 toCanvas{1.0f};
    Rect rect;
    // Null when the tree has no enabled canvas; DefaultCanvas then supplies the area and scale.
    const Canvas* canvas = nullptr;
};

// A frame covering `area` (window pixels) of canvas `c`; canvas units start at the window's
// lower-left corner.
Frame AreaFrame(const Canvas& c, const Canvas* root, Rect area) {
    const float s = c.scaleFactor();
    const Vec2 size = area.size() / s;
    // The area's yMax is its bottom edge in the window. At scale 1 in a 720 high window, an area
    // from y 0 to 670 starts 50 units above the bottom.
    const Vec2 lowerLeft{area.x / s, (g_screen.y - area.yMax()) / s};
    Frame f;
    f.canvas = root;
    // Centred on its own origin, as if its pivot were in the middle; the matrix then carries that
    // origin to the area's centre.
    f.rect = {-size.x * 0.5f, -size.y * 0.5f, size.x, size.y};
    f.toCanvas = glm::translate(Mat4(1.0f), Vec3(lowerLeft + size * 0.5f, 0));
    return f;
}

Frame CanvasFrame(const Canvas* root) {
    const Canvas& c = root ? *root : DefaultCanvas();
    return AreaFrame(c, root, c.area());
}

// The whole window as a frame of the canvas `parentFrame` belongs to (for objects that ignore the
// safe area).
Frame WholeFrame(const Frame& parentFrame) {
    // The scale still comes from the canvas's own area, so an object that ignores the safe area
    // covers the window without its units changing size.
    return AreaFrame(parentFrame.canvas ? *parentFrame.canvas : DefaultCanvas(), parentFrame.canvas, WholeScreen());
}

// Where the anchors put a child's corners in its parent's rectangle, and the child's own rectangle.
struct Anchored {
    Vec2 aMin, aMax;
    Rect rect;
};
Anchored AnchoredIn(const Rect& parent, const RectTransform& rt) {
    Anchored a;
    a.aMin = parent.min() + rt.anchorMin * parent.size();
    a.aMax = parent.min() + rt.anchorMax * parent.size();
    // The anchors' span plus sizeDelta: in a parent 1280 wide, anchors 0 and 1 with -40 give 1240.
    // Where the two anchors are equal the span is zero and sizeDelta is the size itself.
    const Vec2 size = (a.aMax - a.aMin) + rt.sizeDelta;
    a.rect = {-rt.pivot.x * size.x, -rt.pivot.y * size.y, size.x, size.y};
    return a;
}

// A child's frame from its parent's; `rt` is the child's RectTransform (or null).
Frame ChildFrame(const Frame& parentFrame, const GameObject& obj, const RectTransform* rt) {
    Frame whole;
    const Frame* parent = &parentFrame;
    if (rt && rt->ignoreSafeArea) {
        // Steps over every parent in between: the object is anchored to the window, and its
        // parents' rectangles, turns and scales do not reach it.
        whole = WholeFrame(parentFrame);
        parent = &whole;
    }
    const Frame& pf = *parent;
    Frame f;
    f.canvas = pf.canvas;
    const Transform& t = obj.transform;
    if (rt) {
        const Anchored a = AnchoredIn(pf.rect, *rt);
        // The local position is an offset from the pivot's place between the anchors. In a parent
        // reaching from -640 to 640, anchors at 1 and a position of -40 put the pivot at 600.
        // Depth is dropped.
        Vec2 pivotAt = a.aMin + (a.aMax - a.aMin) * rt->pivot + Vec2(t.localPosition());
        f.rect = a.rect;
        // Scale and rotation apply first and the move last. As the rectangle has its pivot at the
        // origin, it turns and grows about the pivot.
        Mat4 local = glm::translate(Mat4(1.0f), Vec3(pivotAt, 0)) * glm::mat4_cast(t.localRotation()) *
                     glm::scale(Mat4(1.0f), t.localScale());
        f.toCanvas = pf.toCanvas * local;
    } else {
        // A plain object passes its parent's rectangle on, moved by its own transform.
        f.rect = pf.rect;
        f.toCanvas = pf.toCanvas * t.LocalMatrix();
    }
    return f;
}

// Recurses up to the root canvas, or to the topmost object, and builds the frames on the way back
// down. Nothing is cached, so the cost grows with depth. A root canvas takes its area's frame, and
// its own RectTransform is not read.
Frame FrameOf(const GameObject& obj) {
    const Canvas* root = nullptr;
    if (IsRootCanvas(obj, root) || !obj.transform.parent()) return CanvasFrame(root);
    return ChildFrame(FrameOf(obj.transform.parent()->gameObject()), obj, obj.GetComponent<RectTransform>());
}

// FrameOf's rectangle alone: the same steps without the matrices, which a rectangle never depends on.
struct Sized {
    Rect rect;
    const Canvas* canvas = nullptr;
};
// Has to make the same choices as FrameOf and ChildFrame. If a layout rule changes in one place
// only, rect() and GetCanvasRect() disagree.
Sized SizedOf(const GameObject& obj) {
    const Canvas* root = nullptr;
    if (IsRootCanvas(obj, root) || !obj.transform.parent()) return {CanvasFrame(root).rect, root};
    const Sized parent = SizedOf(obj.transform.parent()->gameObject());
    const RectTransform* rt = obj.GetComponent<RectTransform>();
    if (!rt) return parent;
    // Only the canvas of this frame is read by WholeFrame, so the matrix can stay at identity.
    Frame pf;
    pf.rect = parent.rect;
    pf.canvas = parent.canvas;
    const Rect from = rt->ignoreSafeArea ? WholeFrame(pf).rect : parent.rect;
    return {AnchoredIn(from, *rt).rect, parent.canvas};
}

float ScaleOf(const Frame& f) { return (f.canvas ? *f.canvas : DefaultCanvas()).scaleFactor(); }

std::array<Vec2, 4> Corners(const Frame& f) {
    const Rect& r = f.rect;
    // Lower left, upper left, upper right, lower right, in the rectangle's own space; a turned
    // object keeps this order.
    const Vec2 local[4] = {{r.xMin(), r.yMin()}, {r.xMin(), r.yMax()}, {r.xMax(), r.yMax()}, {r.xMax(), r.yMin()}};
    std::array<Vec2, 4> out;
    for (int i = 0; i < 4; ++i) out[i] = Vec2(f.toCanvas * Vec4(local[i], 0, 1));
    return out;
}

// The upright box around the corners, which for a turned rectangle is larger than the rectangle
// itself.
Rect Bounds(const std::array<Vec2, 4>& c) {
    Vec2 lo = c[0], hi = c[0];
    for (auto& p : c) lo = glm::min(lo, p), hi = glm::max(hi, p);
    return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

// Takes the point into the rectangle's own space and tests it there, so turned and scaled objects
// are hit by their true shape and not by their bounds.
bool FrameContains(const Frame& f, Vec2 screenPos) {
    float s = ScaleOf(f);
    if (!(s > 0)) return false;
    Vec2 c{screenPos.x / s, (g_screen.y - screenPos.y) / s};
    // Only the plane matters: invert the 2D part of the matrix.
    const Mat4& m = f.toCanvas;
    // glm indexes by column first, so m[1][0] is what local y adds to canvas x.
    float a = m[0][0], b = m[1][0], cc = m[0][1], d = m[1][1];
    float det = a * d - b * cc;
    // A zero scale lands here, and so does NaN because the test is negated; neither can be divided
    // by.
    if (!(std::abs(det) > 1e-12f)) return false;  // flattened to a line
    Vec2 q = c - Vec2(m[3][0], m[3][1]);
    // The inverse of the 2x2 part. With scale 2 and an origin at (100, 50), the point (110, 54)
    // gives q = (10, 4) and local (5, 2).
    Vec2 local{(d * q.x - b * q.y) / det, (-cc * q.x + a * q.y) / det};
    return f.rect.Contains(local);
}

struct HitWalkState {
    const Vec2* points;
    size_t count;
    bool (*isTarget)(const GameObject&);
    GameObject** hits;
    // The canvas's own store, kept between walks. `next` is the slot for the next visited child,
    // so slots follow the order of the walk and not the identity of objects.
    std::vector<Canvas::LayoutMemo>& memo;
    size_t next = 0;
};

// Everything ChildFrame reads of the object itself.
std::array<float, 18> LayoutInputs(const Transform& t, const RectTransform* rt) {
    // Ten floats of the transform, then eight of the rectangle. Without a RectTransform the last
    // eight stay zero, and hasRect tells that apart from one whose values are zero.
    std::array<float, 18> in{};
    const Vec3& p = t.localPosition();
    const Quat& q = t.localRotation();
    const Vec3& s = t.localScale();
    const float own[] = {p.x, p.y, p.z, q.w, q.x, q.y, q.z, s.x, s.y, s.z};
    std::copy(std::begin(own), std::end(own), in.begin());
    if (rt) {
        const float r[] = {rt->anchorMin.x, rt->anchorMin.y, rt->anchorMax.x, rt->anchorMax.y,
                           rt->pivot.x,     rt->pivot.y,     rt->sizeDelta.x, rt->sizeDelta.y};
        std::copy(std::begin(r), std::end(r), in.begin() + 10);
    }
    return in;
}

// Compares bits and not values: 0 and -0 count as different, which costs no more than working the
// frame out again.
bool SameBits(const Mat4& a, const Mat4& b) { return std::memcmp(&a, &b, sizeof(Mat4)) == 0; }
bool SameBits(const Rect& a, const Rect& b) { return std::memcmp(&a, &b, sizeof(Rect)) == 0; }

// ChildFrame, or the last walk's answer when the parent's frame and the object's own inputs are
// the same bits (ChildFrame depends on nothing else, except for objects that ignore the safe area).
Frame MemoChildFrame(const Frame& parent, const GameObject& child, const RectTransform* rt, Canvas::LayoutMemo& m) {
    const auto in = LayoutInputs(child.transform, rt);
    // The slot may have been filled for another object if the tree changed, which does no harm:
    // equal inputs give an equal frame. Objects that ignore the safe area are left out because
    // their frame also depends on the window and the canvas settings, which are not compared.
    if (m.filled && !(rt && rt->ignoreSafeArea) && m.hasRect == bool(rt) && m.inputs == in &&
        SameBits(m.parentToCanvas, parent.toCanvas) && SameBits(m.parentRect, parent.rect)) {
        Frame f;
        // Taken from the parent and not from the memo, since the canvas is not among the compared
        // inputs.
        f.canvas = parent.canvas;
        f.toCanvas = m.toCanvas;
        f.rect = m.rect;
        return f;
    }
    Frame f = ChildFrame(parent, child, rt);
    m.parentToCanvas = parent.toCanvas;
    m.parentRect = parent.rect;
    m.inputs = in;
    m.filled = true;
    m.hasRect = rt != nullptr;
    m.toCanvas = f.toCanvas;
    m.rect = f.rect;
    return f;
}

// Depth first in drawing order, each frame from its parent's: the last hit is the topmost.
// `rt` is the object's RectTransform (or null): only objects with one can be hit.
void HitWalk(const GameObject& obj, const RectTransform* rt, const Frame& f, bool target, HitWalkState& w) {
    // A miss here does not stop the walk, as children may lie outside their parent's rectangle. A
    // later hit overwrites an earlier one, so a child wins over its parent and a later sibling
    // over an earlier one.
    if (target && rt)
        for (size_t i = 0; i < w.count; ++i)
            if (FrameContains(f, w.points[i])) w.hits[i] = const_cast<GameObject*>(&obj);
    for (Transform* ch : obj.transform.children()) {
        const GameObject& child = ch->gameObject();
        if (!child.activeInHierarchy() || child.destroyed()) continue;
        const bool childTarget = w.isTarget(child);
        // Skipped before a slot is taken, so such children use no memo. One that has children is
        // still visited, because a target may lie beneath it.
        if (!childTarget && ch->children().empty()) continue;  // nothing there can be hit
        if (w.next == w.memo.size()) w.memo.emplace_back();
        const RectTransform* childRect = child.GetComponent<RectTransform>();
        // Held by value: the recursion below may grow the memo vector, which would invalidate a
        // reference into it.
        const Frame cf = MemoChildFrame(f, child, childRect, w.memo[w.next++]);
        HitWalk(child, childRect, cf, childTarget, w);
    }
}

// A parent goes in before its children, so they are drawn over it. An inactive or destroyed object
// leaves out its whole subtree.
void Collect(GameObject& obj, std::vector<GameObject*>& out) {
    if (!obj.activeInHierarchy() || obj.destroyed()) return;
    out.push_back(&obj);
    for (Transform* ch : obj.transform.children()) Collect(ch->gameObject(), out);
}
}  // namespace

void Canvas::SetScreenSize(int width, int height) {
    // A size with a zero or negative side is ignored and the last good one stays, so layout keeps
    // a positive size to work with.
    if (width > 0 && height > 0) g_screen = {float(width), float(height)};
}
Vec2 Canvas::screenSize() { return g_screen; }

void Canvas::SetSafeArea(Rect r) {
    // Anything not finite is ignored and the earlier area stays in force.
    if (!(std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height))) return;
    g_safeArea = r;
    g_hasSafeArea = true;
}
void Canvas::ResetSafeArea() { g_hasSafeArea = false; }

// Clamped on each read and not when stored, so the area stays within the window after the window
// changes size.
Rect Canvas::safeArea() {
    if (!g_hasSafeArea) return WholeScreen();
    // Within the window, and never thinner than a pixel, so a canvas always has a size.
    const float x0 = std::clamp(g_safeArea.xMin(), 0.0f, g_screen.x - 1);
    const float y0 = std::clamp(g_safeArea.yMin(), 0.0f, g_screen.y - 1);
    // std::clamp needs its lower bound no greater than its upper; the cap on x0 above ensures that
    // x0 + 1 fits.
    const float x1 = std::clamp(g_safeArea.xMax(), x0 + 1, g_screen.x);
    const float y1 = std::clamp(g_safeArea.yMax(), y0 + 1, g_screen.y);
    return {x0, y0, x1 - x0, y1 - y0};
}

Rect Canvas::area() const { return fitSafeArea ? safeArea() : WholeScreen(); }
// Worked out afresh on each call, so a new window size or safe area shows at once, with no step to
// invalidate anything.
float Canvas::scaleFactor() const { return ScaleFor(area().size(), referenceResolution, scaleMode, matchWidthOrHeight); }
Vec2 Canvas::size() const { return area().size() / scaleFactor(); }

std::vector<Canvas*> Canvas::InDrawOrder() {
    std::vector<Canvas*> out;
    if (!Engine::HasCurrent()) return out;
    for (Canvas* c : Engine::Current().FindObjectsOfType<Canvas>()) {
        const Canvas* root = nullptr;
        if (c->isActiveAndEnabled() && IsRootCanvas(c->gameObject(), root)) out.push_back(c);
    }
    // Stable, so canvases with the same sortingOrder keep the order they were found in. The last
    // one is on top.
    std::stable_sort(out.begin(), out.end(), [](Canvas* a, Canvas* b) { return a->sortingOrder < b->sortingOrder; });
    return out;
}

GameObject* Canvas::TopmostAt(Vec2 screenPos, bool (*isTarget)(const GameObject&)) const {
    GameObject* hit = nullptr;
    TopmostAt(&screenPos, 1, isTarget, &hit);
    return hit;
}

void Canvas::TopmostAt(const std::vector<Vec2>& points, bool (*isTarget)(const GameObject&),
                       std::vector<GameObject*>& hits) const {
    // resize fills only the entries it adds; those already there keep their value unless something
    // on this canvas is hit. Passing one vector through the canvases in draw order therefore ends
    // with the topmost hit of all, and a fresh search needs it cleared first.
    hits.resize(points.size(), nullptr);
    TopmostAt(points.data(), points.size(), isTarget, hits.data());
}

// Tests all the points in one walk. Though const, it rewrites memo_, so two threads must not run
// it on the same canvas at once. An inactive canvas returns with `hits` untouched.
void Canvas::TopmostAt(const Vec2* points, size_t count, bool (*isTarget)(const GameObject&), GameObject** hits) const {
    if (!gameObject().activeInHierarchy() || gameObject().destroyed()) return;
    HitWalkState w{points, count, isTarget, hits, memo_};
    HitWalk(gameObject(), GetComponent<RectTransform>(), CanvasFrame(this), isTarget(gameObject()), w);
    memo_.resize(w.next);  // what the walk did not reach is forgotten
}

std::vector<GameObject*> Canvas::DrawList() const {
    std::vector<GameObject*> out;
    Collect(gameObject(), out);
    return out;
}

// ---- rect transform ----

Vec2 RectTransform::anchoredPosition() const { return Vec2(transform().localPosition()); }
// Changes x and y only; the depth already set is kept.
void RectTransform::SetAnchoredPosition(Vec2 p) {
    Transform& t = transform();
    t.SetLocalPosition({p.x, p.y, t.localPosition().z});
}
// The lower-left corner measured from its anchor, as offsetMax is for the upper right. With
// position 10, sizeDelta 100 and pivot 0.5 they are -40 and 60.
Vec2 RectTransform::offsetMin() const { return anchoredPosition() - sizeDelta * pivot; }
Vec2 RectTransform::offsetMax() const { return anchoredPosition() + sizeDelta * (Vec2(1) - pivot); }
// Moves the lower-left corner and holds the other still. From -40 and 60, setting -20 gives d =
// 20, sizeDelta 80 and position 20, so the far edge stays at 60.
void RectTransform::SetOffsetMin(Vec2 v) {
    Vec2 d = v - offsetMin();
    sizeDelta -= d;
    SetAnchoredPosition(anchoredPosition() + d * (Vec2(1) - pivot));
}
void RectTransform::SetOffsetMax(Vec2 v) {
    Vec2 d = v - offsetMax();
    sizeDelta += d;
    // Moved by the pivot's share of the growth, which keeps the lower-left corner where it was.
    SetAnchoredPosition(anchoredPosition() + d * pivot);
}
void RectTransform::SetSize(Vec2 size) {
    Vec2 parentSize{0, 0};
    if (const Transform* p = transform().parent()) parentSize = SizedOf(p->gameObject()).rect.size();
    // Solves the size rule of AnchoredIn for sizeDelta: 600 wide in a parent of 800 with anchors 0
    // and 1 gives -200. Without a parent the size is stored as it is. The result does not follow
    // later changes to the anchors or the parent.
    sizeDelta = size - parentSize * (anchorMax - anchorMin);
}

Rect RectTransform::rect() const { return SizedOf(gameObject()).rect; }
std::array<Vec2, 4> RectTransform::GetCanvasCorners() const { return Corners(FrameOf(gameObject())); }
Rect RectTransform::GetCanvasRect() const { return Bounds(GetCanvasCorners()); }

Rect RectTransform::GetScreenRect() const {
    Frame f = FrameOf(gameObject());
    Rect r = Bounds(Corners(f));
    float s = ScaleOf(f);
    // The top edge in canvas units becomes the window's y. With y 50, height 100, scale 2 and a
    // 720 high window, yMax is 150, so the result starts at 720 - 300 = 420 and is 200 high.
    return {r.x * s, g_screen.y - r.yMax() * s, r.width * s, r.height * s};
}

bool RectTransform::ContainsScreenPoint(Vec2 screenPos) const { return FrameContains(FrameOf(gameObject()), screenPos); }

// Goes all the way up and keeps the last enabled canvas it meets, which is the outermost one, the
// same that layout starts from.
Canvas* RectTransform::canvas() const {
    Canvas* found = nullptr;
    for (const Transform* t = &transform(); t; t = t->parent())
        if (Canvas* c = t->gameObject().GetComponent<Canvas>(); c && c->enabled()) found = c;
    return found;
}

// ---- images ----

void Image::SetFillAmount(float v) { fillAmount_ = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }

// The override comes first, then the sprite of the current state, then the plain one; emptying a
// higher one brings back the next.
const Sprite& Image::activeSprite() const {
    if (!overrideSprite.empty()) return overrideSprite;
    if (!stateSprite.empty()) return stateSprite;
    return sprite;
}

void Image::SetNativeSize() {
    RectTransform* rt = rectTransform();
    if (!rt) return;
    const Sprite& s = activeSprite();
    Vec2 size = s.nativeSize();
    // With an unknown size the rectangle and its anchors stay as they were.
    if (!(size.x > 0 && size.y > 0)) return;
    // A region 256 wide at 200 pixels per unit becomes 128. Sizes from the library without a
    // texture are used as they are.
    if (s.texture) size *= 100.0f / s.pixelsPerUnit;  // canvas units are 100 per world unit
    // Joined anchors have no span, so the sizeDelta set next is the full size whatever the parent
    // measures.
    rt->anchorMax = rt->anchorMin;
    rt->sizeDelta = size;
}

}  // namespace engine
