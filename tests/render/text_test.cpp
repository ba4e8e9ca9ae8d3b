// Text layout over the system font, and the built-in sprite atlas.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "engine/render/font.h"
#include "engine/render/sprite_atlas.h"
#include "engine/render/text_picture.h"

using namespace engine;

namespace {

struct Extent {
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
};
Extent Measure(const TextLayout& l) {
    Extent e;
    for (const auto& q : l.quads) {
        e.minX = std::min(e.minX, q.pos.x);
        e.maxX = std::max(e.maxX, q.pos.x + q.pos.width);
        e.minY = std::min(e.minY, q.pos.y);
        e.maxY = std::max(e.maxY, q.pos.y + q.pos.height);
    }
    return e;
}

FontAtlas& Font() {
    static FontAtlas atlas;
    static bool loaded = atlas.Load("DejaVu Sans");
    (void)loaded;
    return atlas;
}

}  // namespace

TEST(Text, DecodesUtf8AndReplacesBrokenBytes) {
    struct Case {
        std::string in;
        std::u32string out;
    };
    const Case cases[] = {
        {"Gold", U"Gold"},
        {"\xE2\x98\x85 5", U"\u2605 5"},              // a star and a digit
        {"caf\xC3\xA9", U"caf\u00E9"},
        {"\xF0\x9F\x9A\x97", U"\U0001F697"},          // four bytes
        {"a\xC3", U"a\uFFFD"},                        // cut short
        {"\x80x", U"\uFFFDx"},                        // stray continuation byte
        {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},      // a surrogate is not a character
    };
    for (const auto& c : cases) EXPECT_EQ(DecodeUtf8(c.in), c.out) << c.in;
}

TEST(Text, LayoutWrapsAlignsAndBreaksLines) {
    FontAtlas& font = Font();
    if (!font.loaded()) GTEST_SKIP() << "no DejaVu Sans on this machine";
    EXPECT_NE(FindFontFile("DejaVu Sans", FontStyle::Bold), FindFontFile("DejaVu Sans"));

    TextStyle style;
    style.fontSize = 20;
    const Vec2 box(200, 100);
    // Glyph quads carry the distance field's margin around the ink.
    const float pad = FontAtlas::kPadding * style.fontSize / FontAtlas::kBasePixels + 1;

    TextLayout one = font.Layout("Task Completed!", style, box);
    EXPECT_EQ(one.lines, 1);
    EXPECT_EQ(one.quads.size(), 14u);  // spaces draw nothing
    EXPECT_LT(one.size.x, 200);
    Extent e = Measure(one);
    EXPECT_GE(e.minX, -pad);
    EXPECT_LE(e.maxY, box.y + pad);  // upper-left: the first line hangs from the top
    EXPECT_GT(e.maxY, box.y - style.fontSize);

    // Wrapping keeps every line inside the box, at word boundaries.
    TextLayout wrapped = font.Layout("Drive the car to the paint booth and wait for the job", style, box);
    EXPECT_GE(wrapped.lines, 3);
    EXPECT_LE(Measure(wrapped).maxX, box.x + pad);
    style.wrap = false;
    TextLayout overflow = font.Layout("Drive the car to the paint booth and wait for the job", style, box);
    EXPECT_EQ(overflow.lines, 1);
    EXPECT_GT(Measure(overflow).maxX, box.x);
    style.wrap = true;

    // A word wider than the box breaks inside the word rather than running out.
    TextLayout longWord = font.Layout("Supercalifragilisticexpialidocious", style, Vec2(80, 100));
    EXPECT_GE(longWord.lines, 3);
    EXPECT_LE(Measure(longWord).maxX, 80 + pad);

    // Explicit line breaks; a bigger line spacing spreads them further.
    TextLayout three = font.Layout("1\n2\n3", style, box);
    EXPECT_EQ(three.lines, 3);
    style.lineSpacing = 2;
    EXPECT_NEAR(font.Layout("1\n2\n3", style, box).size.y, three.size.y * 2, 0.01f);
    style.lineSpacing = 1;

    // Alignment moves the text inside the box.
    style.alignment = TextAnchor::MiddleCenter;
    Extent mid = Measure(font.Layout("00", style, box));
    EXPECT_NEAR((mid.minX + mid.maxX) * 0.5f, box.x * 0.5f, 2);
    EXPECT_NEAR((mid.minY + mid.maxY) * 0.5f, box.y * 0.5f, 4);
    style.alignment = TextAnchor::LowerRight;
    Extent lr = Measure(font.Layout("00", style, box));
    EXPECT_NEAR(lr.maxX, box.x, pad + 2);
    EXPECT_LT(lr.maxY, box.y * 0.5f);

    // Size scales the glyphs; nothing to draw for empty text or a zero size.
    style.alignment = TextAnchor::UpperLeft;
    style.fontSize = 40;
    EXPECT_NEAR(font.Layout("Task", style, Vec2(1000, 100)).size.x, font.Layout("Task", TextStyle{}, Vec2(1000, 100)).size.x * 40 / 14, 0.5f);
    EXPECT_TRUE(font.Layout("", style, box).quads.empty());
    style.fontSize = 0;
    EXPECT_TRUE(font.Layout("x", style, box).quads.empty());
}

TEST(Text, GlyphsAreRasterisedOnceIntoTheAtlas) {
    FontAtlas& font = Font();
    if (!font.loaded()) GTEST_SKIP() << "no DejaVu Sans on this machine";
    TextStyle style;
    font.Layout("abcabc", style, Vec2(500, 50));
    int glyphs = font.glyphCount();
    uint64_t version = font.version();
    font.Layout("cab", style, Vec2(500, 50));
    EXPECT_EQ(font.glyphCount(), glyphs);
    EXPECT_EQ(font.version(), version);
    // A glyph the font lacks shows as a question mark instead of nothing.
    TextLayout missing = font.Layout("\U000F0000", style, Vec2(500, 50));
    EXPECT_EQ(missing.quads.size(), 1u);
}

TEST(Text, NewGlyphsReportOnlyTheAtlasRowsTheyChanged) {
    FontAtlas& font = Font();
    if (!font.loaded()) GTEST_SKIP() << "no DejaVu Sans on this machine";
    TextStyle style;
    font.Layout("known", style, Vec2(500, 50));
    font.TakeChangedRows();
    font.Layout("nonk", style, Vec2(500, 50));
    auto [first, end] = font.TakeChangedRows();
    EXPECT_GE(first, end) << "no glyph was added";
    // Glyphs of a face not used yet: every pixel that changed lies in the reported rows.
    const std::vector<uint8_t> before = font.pixels();
    style.fontStyle = FontStyle::Bold;
    font.Layout("QJgy@%", style, Vec2(2000, 200));
    std::tie(first, end) = font.TakeChangedRows();
    ASSERT_LT(first, end);
    int changedOutside = 0, changedInside = 0;
    for (size_t i = 0; i < before.size(); ++i) {
        if (before[i] == font.pixels()[i]) continue;
        const int row = int(i / FontAtlas::kAtlasSize);
        ++(row >= first && row < end ? changedInside : changedOutside);
    }
    EXPECT_GT(changedInside, 0);
    EXPECT_EQ(changedOutside, 0);
    std::tie(first, end) = font.TakeChangedRows();
    EXPECT_GE(first, end) << "rows are reported once";
}

TEST(Text, StyledFacesLoadOnFirstUseInEveryAtlas) {
    // Two atlases as the renderer and the sign painter keep: each reads its bold face only when a
    // bold text is laid out, and a bold text still uses the bold face then.
    FontAtlas first, second;
    if (!first.Load("DejaVu Sans") || !second.Load("DejaVu Sans")) GTEST_SKIP() << "no DejaVu Sans on this machine";
    TextStyle regular, bold;
    regular.fontSize = bold.fontSize = 30;
    bold.fontStyle = FontStyle::Bold;
    for (FontAtlas* atlas : {&first, &second}) {
        const float plain = atlas->Layout("Wrenchway", regular, Vec2(1000, 100)).size.x;
        const float heavy = atlas->Layout("Wrenchway", bold, Vec2(1000, 100)).size.x;
        EXPECT_GT(heavy, plain * 1.05f);
        // Bold italic is read the same way.
        bold.fontStyle = FontStyle::BoldAndItalic;
        EXPECT_EQ(atlas->Layout("Wrenchway", bold, Vec2(1000, 100)).quads.size(), 9u);
        bold.fontStyle = FontStyle::Bold;
    }
}

TEST(Text, SignsPaintedFromTheInterfaceAtlasMatchTheirOwn) {
    FontAtlas shared;
    if (!shared.Load("DejaVu Sans")) GTEST_SKIP() << "no DejaVu Sans on this machine";
    auto paint = [] {
        auto tex = PaintText("BAY 3 Tyres", 512, 88, {0.08f, 0.08f, 0.1f, 1}, {1, 0.8f, 0.1f, 1});
        tex->Paint();
        return tex->pixels;
    };
    const std::vector<uint8_t> own = paint();
    // Glyphs laid out first put the sign's at other places in the shared atlas.
    TextStyle bold;
    bold.fontStyle = FontStyle::Bold;
    shared.Layout("Wrenchway qzx 0123456789", bold, Vec2(2000, 100));
    const int before = shared.glyphCount();
    ShareFontWithPictures(&shared);
    const std::vector<uint8_t> fromShared = paint();
    UnshareFontWithPictures(&shared);
    EXPECT_GT(shared.glyphCount(), before) << "the sign's glyphs went into the shared atlas";
    ASSERT_EQ(fromShared.size(), own.size());
    EXPECT_TRUE(fromShared == own);
    int inked = 0;
    for (size_t i = 0; i < own.size(); i += 4) inked += own[i] < 128;
    EXPECT_GT(inked, 500) << "the letters were painted";
}

TEST(SpriteAtlas, EveryBuiltInPictureIsNamedSizedAndPainted) {
    SpriteLibrary::Clear();
    SpriteAtlas::RegisterNames();
    const SpriteAtlas& atlas = SpriteAtlas::Builtin();
    const auto texture = atlas.Paint();
    const auto& tex = *texture;
    ASSERT_TRUE(tex.valid());
    for (const char* name : {"RoundedPanel", "Button", "Circle", "Star", "Lock", "Arrow", "GaugeRing", "SoftDot", "Coin", "White"}) {
        SCOPED_TRACE(name);
        const AtlasSprite* s = atlas.Find(name);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(SpriteLibrary::Size(name), Vec2(float(s->width), float(s->height)));
        int opaque = 0;
        for (int y = s->y; y < s->y + s->height; ++y)
            for (int x = s->x; x < s->x + s->width; ++x) opaque += tex.pixels[(size_t(y) * size_t(tex.width) + size_t(x)) * 4 + 3] > 128;
        EXPECT_GT(opaque, s->width * s->height / 20);
        EXPECT_LE(s->x + s->width, tex.width);
        EXPECT_LE(s->y + s->height, tex.height);
    }
    // A ring is hollow; a stretchable panel says where its corners end.
    const AtlasSprite* ring = atlas.Find("GaugeRing");
    EXPECT_EQ(tex.pixels[(size_t(ring->y + ring->height / 2) * size_t(tex.width) + size_t(ring->x + ring->width / 2)) * 4 + 3], 0);
    EXPECT_GT(atlas.Find("RoundedPanel")->border.x, 0);
    EXPECT_EQ(atlas.Find("Star")->border, Vec4(0));
    EXPECT_EQ(atlas.Find("NoSuchSprite"), nullptr);
}
