#pragma once
// Text: system fonts found through fontconfig, glyphs rasterised with stb_truetype as signed
// distance fields into one atlas (sharp at every size), and the line layout of interface texts.
#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/ui/ui.h"  // Rect, TextAnchor, FontStyle

namespace engine {

// Path of the font file that best matches the family and style; empty when fontconfig finds none.
std::string FindFontFile(const std::string& family, FontStyle style = FontStyle::Normal);

// Codepoints of UTF-8 text; malformed bytes read as U+FFFD.
std::u32string DecodeUtf8(std::string_view text);

struct GlyphQuad {
    Rect pos;  // in layout units, y up, origin at the lower-left corner of the text rectangle
    Rect uv;   // in the atlas, 0..1, v up
};

struct TextLayout {
    std::vector<GlyphQuad> quads;
    int lines = 0;
    Vec2 size{0, 0};  // width of the widest line and height of all lines
};

struct TextStyle {
    float fontSize = 14;
    FontStyle fontStyle = FontStyle::Normal;
    TextAnchor alignment = TextAnchor::UpperLeft;
    float lineSpacing = 1.0f;
    bool wrap = true;
};

class FontAtlas {
public:
    static constexpr int kAtlasSize = 1024;
    static constexpr float kBasePixels = 40.0f;  // glyphs are rasterised at this em size
    static constexpr int kPadding = 5;           // distance field reach, pixels

    // Loads the regular face of `family`; the bold, italic and bold-italic faces follow when a
    // text first uses them (missing styles fall back to the regular face). False, with a log
    // line, when the regular face does not load; layouts are then empty.
    bool Load(const std::string& family = "DejaVu Sans");
    bool loaded() const { return !faces_.empty() && faces_[0].ok; }

    // Lays `text` out in a rectangle of `rectSize` layout units.
    TextLayout Layout(std::string_view text, const TextStyle& style, Vec2 rectSize);
    float LineHeight(const TextStyle& style) const;

    // Single-channel atlas; `version` changes whenever glyphs were added.
    const std::vector<uint8_t>& pixels() const { return pixels_; }
    uint64_t version() const { return version_; }
    // The rows of pixels() changed since the last call, [first, end) (first == end: none), so an
    // upload can send only those.
    std::pair<int, int> TakeChangedRows() { return {std::exchange(changedFirst_, kAtlasSize), std::exchange(changedEnd_, 0)}; }
    // Changes when the atlas was cleared: layouts made before then point at stale glyphs.
    uint64_t generation() const { return generation_; }
    int glyphCount() const { return int(glyphs_.size()); }

private:
    static constexpr size_t kFaceCount = 4;  // one per FontStyle
    struct Face {
        bool ok = false;
        std::shared_ptr<const std::vector<unsigned char>> data;  // shared with other atlases
        std::shared_ptr<void> info;  // stbtt_fontinfo
        float emScale = 1;           // font units to base pixels
        float ascent = 0, descent = 0, lineGap = 0;  // base pixels
    };
    struct Glyph {
        Rect uv;
        float x0 = 0, y0 = 0, w = 0, h = 0;  // bitmap box relative to the pen, base pixels, y up
        float advance = 0;
        bool hasBitmap = false;
    };
    bool LoadFace(FontStyle style, const std::string& path) const;
    const Face& FaceFor(FontStyle style) const;
    const Glyph& GetGlyph(int face, char32_t cp);
    bool Pack(int w, int h, int& x, int& y);
    float Kern(int face, char32_t a, char32_t b) const;

    std::string family_;
    // Indexed by FontStyle; empty entries fall back to 0. Filled lazily, hence mutable.
    mutable std::vector<Face> faces_;
    mutable std::array<bool, kFaceCount> tried_{};
    std::unordered_map<uint64_t, Glyph> glyphs_;
    std::vector<uint8_t> pixels_;
    int penX_ = 1, penY_ = 1, rowH_ = 0;
    uint64_t version_ = 1;
    int changedFirst_ = 0, changedEnd_ = kAtlasSize;
    void Changed(int first, int end) { changedFirst_ = std::min(changedFirst_, first), changedEnd_ = std::max(changedEnd_, end); }
    uint64_t generation_ = 1;
    bool resetLogged_ = false;
    mutable std::unordered_map<uint64_t, float> kerning_;  // the font's pair table is slow to search
};

}  // namespace engine
