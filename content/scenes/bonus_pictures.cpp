/*
 * Paints the gift, the four prizes and the hand as functions from a point to a colour, which
 * Register takes with a name and a pixel size. Each painter starts from a clear colour and lays
 * shapes over it from back to front, so the order of the Over calls decides what hides what.
 * Shapes are signed distances, negative inside, which Coverage turns into an amount of paint.
 * Points count from the picture's centre, with y growing downwards.
 */
#include "content/scenes/bonus_pictures.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "content/scenes/pictures.h"
#include "engine/ui/ui.h"

namespace content {
namespace {

using engine::Color;
using engine::Vec2;

using pictures::Coverage;
using pictures::Over;
using pictures::Register;

float Box(Vec2 p, Vec2 centre, Vec2 half, float radius) { return pictures::RoundRect(p - centre, half, radius); }
float Disc(Vec2 p, Vec2 centre, float r) { return glm::length(p - centre) - r; }
// Scales the ellipse to a unit circle and scales the distance back by the smaller radius. This is
// exact for a circle but short along the longer axis: with radii 16 and 10, a point 8 beyond the
// long end gives (1.5 - 1) * 10 = 5.
float Ellipse(Vec2 p, Vec2 centre, Vec2 r) {
    const Vec2 q = (p - centre) / r;
    return (glm::length(q) - 1.0f) * std::min(r.x, r.y);
}

const Color kCoinRim{0.80f, 0.55f, 0.08f, 1};
const Color kCoinFace{1.0f, 0.82f, 0.22f, 1};
const Color kShine{1.0f, 0.97f, 0.75f, 1};
const Color kOutline{0.30f, 0.18f, 0.05f, 1};

// A coin seen from the front (flat = 1) or lying down (flat < 1), outlined.
Color Coin(Color c, Vec2 p, Vec2 centre, float r, float flat = 1.0f) {
    const Vec2 rr{r, r * flat};
    c = Over(c, kOutline, Coverage(Ellipse(p, centre, rr + 2.0f)));
    c = Over(c, kCoinRim, Coverage(Ellipse(p, centre, rr)));
    c = Over(c, kCoinFace, Coverage(Ellipse(p, centre, rr * 0.78f)));
    // The shine's upward shift shrinks with `flat` as the coin does, so it stays on the face of a
    // coin lying down.
    c = Over(c, kShine, 0.7f * Coverage(Ellipse(p, centre + Vec2(-r * 0.28f, -r * 0.3f * flat), rr * 0.2f)));
    return c;
}

void PaintGift() {
    const Color box{0.86f, 0.22f, 0.26f, 1}, ribbon{1.0f, 0.84f, 0.25f, 1};
    // The colours are captured by copy, so the painter does not lean on locals of PaintGift.
    Register(kGiftPicture, 128, 128, [box, ribbon](Vec2 p) {
        Color c = Color::Clear();
        // Bow: two loops above the lid.
        for (float s : {-1.0f, 1.0f}) {
            c = Over(c, kOutline, Coverage(Ellipse(p, {s * 18, -38}, {20, 14})));
            c = Over(c, ribbon, Coverage(Ellipse(p, {s * 18, -38}, {16, 10})));
        }
        c = Over(c, kOutline, Coverage(Box(p, {0, 16}, {44, 38}, 6)));
        c = Over(c, box, Coverage(Box(p, {0, 16}, {41, 35}, 5)));
        c = Over(c, kOutline, Coverage(Box(p, {0, -22}, {52, 14}, 6)));
        c = Over(c, Color(0.95f, 0.3f, 0.32f, 1), Coverage(Box(p, {0, -22}, {49, 11}, 5)));
        // The ribbon runs from y -42 to 54, over the lid and down to the bottom edge of the box's
        // outline, so it has to follow both.
        c = Over(c, ribbon, Coverage(Box(p, {0, 6}, {9, 48}, 2)));
        c = Over(c, Color(1, 1, 1, 0.25f), Coverage(Box(p, {-26, 18}, {5, 24}, 3)));  // shine
        return c;
    });
}

void PaintPrizes() {
    // 1: a few coins.
    Register(kPrizePictures[0], 160, 160, [](Vec2 p) {
        Color c = Color::Clear();
        c = Coin(c, p, {-30, 30}, 30, 0.45f);
        c = Coin(c, p, {28, 34}, 30, 0.45f);
        c = Coin(c, p, {0, -4}, 40);
        return c;
    });
    // 2: stacks of coins.
    Register(kPrizePictures[1], 160, 160, [](Vec2 p) {
        Color c = Color::Clear();
        const struct {
            float x;
            int n;
        } stacks[] = {{-42, 5}, {42, 4}, {0, 7}};
        // Coins go from the bottom up, 11 apart: the seventh of the middle stack lies at 52 - 66 =
        // -14. That stack comes last in the list and so stands in front.
        for (auto s : stacks)
            for (int i = 0; i < s.n; ++i) c = Coin(c, p, {s.x, 52.0f - 11.0f * float(i)}, 30, 0.4f);
        return c;
    });
    // 3: a chest brimming with coins.
    Register(kPrizePictures[2], 160, 160, [](Vec2 p) {
        const Color wood{0.55f, 0.30f, 0.12f, 1}, band{0.85f, 0.65f, 0.2f, 1};
        Color c = Color::Clear();
        c = Over(c, kOutline, Coverage(Box(p, {0, -34}, {62, 26}, 14)));  // open lid behind
        c = Over(c, Color(0.45f, 0.24f, 0.1f, 1), Coverage(Box(p, {0, -34}, {58, 22}, 12)));
        // Painted between lid and body: the body's outline starts at y -4 and hides the lower part
        // of the coins, which then seem to lie inside.
        for (int i = 0; i < 5; ++i) c = Coin(c, p, {-44.0f + 22.0f * float(i), -4.0f - 8.0f * float(i % 2)}, 18, 0.6f);
        c = Over(c, kOutline, Coverage(Box(p, {0, 34}, {64, 38}, 8)));
        c = Over(c, wood, Coverage(Box(p, {0, 34}, {60, 34}, 6)));
        c = Over(c, band, Coverage(Box(p, {0, 6}, {60, 5}, 2)));
        for (float x : {-38.0f, 38.0f}) c = Over(c, band, Coverage(Box(p, {x, 34}, {5, 34}, 2)));
        c = Over(c, band, Coverage(Box(p, {0, 24}, {10, 12}, 3)));
        c = Over(c, kOutline, Coverage(Disc(p, {0, 26}, 3)));
        return c;
    });
    // 4: gold bars (there is no fourth prize; the draw never lands on it).
    Register(kPrizePictures[3], 160, 160, [](Vec2 p) {
        Color c = Color::Clear();
        const Vec2 bars[] = {{-32, 40}, {32, 40}, {0, 6}};
        for (Vec2 b : bars) {
            c = Over(c, kOutline, Coverage(Box(p, b, {34, 17}, 5)));
            c = Over(c, kCoinRim, Coverage(Box(p, b, {31, 14}, 4)));
            c = Over(c, kCoinFace, Coverage(Box(p, b + Vec2(0, -3), {24, 8}, 3)));
        }
        return c;
    });
}

void PaintHand() {
    const Color skin{1.0f, 0.85f, 0.68f, 1}, cuff{0.2f, 0.45f, 0.85f, 1};
    // A hand pointing down, finger first.
    Register(kHandPicture, 96, 128, [skin, cuff](Vec2 p) {
        Color c = Color::Clear();
        // Taking 3 from the distance grows the shape by 3 on every side, which leaves a rim of
        // outline around the skin. Later parts cover the rims of earlier ones where they join.
        auto part = [&](float d) {
            c = Over(c, kOutline, Coverage(d - 3));
            c = Over(c, skin, Coverage(d));
        };
        part(Box(p, {-2, 34}, {13, 28}, 12));  // index finger
        part(Box(p, {2, -8}, {30, 26}, 14));   // palm with the curled fingers
        part(Box(p, {-30, -2}, {10, 16}, 9));  // thumb
        c = Over(c, kOutline, Coverage(Box(p, {0, -46}, {30, 14}, 4)));
        c = Over(c, cuff, Coverage(Box(p, {0, -46}, {27, 11}, 3)));
        for (float x : {8.0f, 20.0f}) c = Over(c, Color(0.8f, 0.6f, 0.45f, 1), Coverage(Box(p, {x, 14}, {1, 6}, 1)));
        return c;
    });
}

}  // namespace

void PaintBonusPictures() {
    // The gift is registered first and stands for the whole set, as the three painters below run
    // together.
    if (engine::SpriteLibrary::Find(kGiftPicture)) return;
    PaintGift();
    PaintPrizes();
    PaintHand();
}

}  // namespace content
