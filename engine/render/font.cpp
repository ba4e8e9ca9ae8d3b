/*
 * Turns UTF-8 text into textured quads. Fontconfig finds a font file, stb_truetype parses it, and
 * each glyph is rendered on first use as a signed distance field into one square atlas. Load comes
 * first and reads the regular face; FaceFor adds other styles when a text asks for them. Layout
 * decodes the text, breaks it into lines and places quads, taking cached glyphs from GetGlyph and
 * cached pair spacing from Kern. Metrics are kept at kBasePixels and scaled by fontSize /
 * kBasePixels, so one atlas entry serves every text size.
 */
#include "engine/render/font.h"

#include <fontconfig/fontconfig.h>
#include <stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>

#include "engine/core/log.h"

namespace engine {

namespace {

// Guards the static maps in ReadFontFile and FindFontFile. It is not recursive, so neither may
// call the other while holding it.
std::mutex fontFilesMutex;

// Returns an empty path on failure. Fontconfig answers with the closest match, so an unknown
// family usually yields some other installed font rather than nothing.
std::string LookUpFontFile(const std::string& family, FontStyle style) {
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) return {};
    std::string query = family;
    switch (style) {
        case FontStyle::Bold: query += ":bold"; break;
        case FontStyle::Italic: query += ":italic"; break;
        case FontStyle::BoldAndItalic: query += ":bold:italic"; break;
        case FontStyle::Normal: break;
    }
    std::string path;
    if (FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(query.c_str()))) {
        // Both substitutions must run before FcFontMatch: they apply the configured aliases and
        // fill in the properties the query left open.
        FcConfigSubstitute(config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        if (FcPattern* match = FcFontMatch(config, pattern, &result)) {
            // The string belongs to the match pattern, so it is copied into path before the
            // pattern is destroyed.
            FcChar8* file = nullptr;
            if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
                path = reinterpret_cast<const char*>(file);
            FcPatternDestroy(match);
        }
        FcPatternDestroy(pattern);
    }
    FcConfigDestroy(config);
    return path;
}

// One copy of each font file for every atlas in the process, read on first use and released
// when the last face on it goes.
std::shared_ptr<const std::vector<unsigned char>> ReadFontFile(const std::string& path) {
    // Weak pointers let the bytes go with their last face; an expired entry is simply read again.
    static std::map<std::string, std::weak_ptr<const std::vector<unsigned char>>> files;
    std::lock_guard lock(fontFilesMutex);
    if (auto data = files[path].lock()) return data;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return nullptr;
    auto data = std::make_shared<std::vector<unsigned char>>();
    if (std::fseek(f, 0, SEEK_END) == 0) {
        long size = std::ftell(f);
        if (size > 0 && std::fseek(f, 0, SEEK_SET) == 0) {
            data->resize(size_t(size));
            // The second resize cuts the buffer to the bytes actually read, in case the read came
            // up short.
            data->resize(std::fread(data->data(), 1, data->size(), f));
        }
    }
    std::fclose(f);
    // A failed read is not stored, so a later call tries the file again.
    if (data->empty()) return nullptr;
    files[path] = data;
    return data;
}

}  // namespace

std::string FindFontFile(const std::string& family, FontStyle style) {
    // Each fontconfig query loads its whole configuration: ask once per face.
    static std::map<std::pair<std::string, FontStyle>, std::string> found;
    std::lock_guard lock(fontFilesMutex);
    // An empty result is remembered too, so a face that was not found is not searched for again.
    auto [it, fresh] = found.try_emplace({family, style});
    if (fresh) it->second = LookUpFontFile(family, style);
    return it->second;
}

// Never fails: a malformed sequence yields U+FFFD and skips only its first byte, so decoding picks
// up again at the next one. A text cut off after E2 82 therefore ends in two U+FFFD.
std::u32string DecodeUtf8(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    const size_t n = s.size();
    size_t i = 0;
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        int extra;
        char32_t cp;
        if (c < 0x80) extra = 0, cp = c;
        else if ((c >> 5) == 0x6) extra = 1, cp = c & 0x1F;
        else if ((c >> 4) == 0xE) extra = 2, cp = c & 0x0F;
        else if ((c >> 3) == 0x1E) extra = 3, cp = c & 0x07;
        else {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        bool bad = false;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC, the euro
        // sign.
        for (int k = 1; k <= extra && !bad; ++k) {
            if (i + size_t(k) >= n || (static_cast<unsigned char>(s[i + size_t(k)]) >> 6) != 0x2) bad = true;
            else cp = (cp << 6) | (static_cast<unsigned char>(s[i + size_t(k)]) & 0x3F);
        }
        // Surrogate halves and values past the end of Unicode are not characters, even when their
        // bytes are well formed.
        if (bad || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += size_t(extra) + 1;
    }
    return out;
}

// ---- FontAtlas ----

bool FontAtlas::Load(const std::string& family) {
    family_ = family;
    faces_.assign(kFaceCount, Face{});
    tried_.fill(false);
    // The regular face is loaded right here, so FaceFor must not try it again.
    tried_[size_t(FontStyle::Normal)] = true;
    std::string regular = FindFontFile(family, FontStyle::Normal);
    if (regular.empty() || !LoadFace(FontStyle::Normal, regular)) {
        LogWarning("font '{}' not found; texts will not be drawn", family);
        return false;
    }
    if (pixels_.empty()) pixels_.assign(size_t(kAtlasSize) * kAtlasSize, 0);
    return true;
}

// The face is filled in completely before it is stored, so a failed load leaves the slot as it
// was.
bool FontAtlas::LoadFace(FontStyle style, const std::string& path) const {
    std::shared_ptr<const std::vector<unsigned char>> data = ReadFontFile(path);
    if (!data) {
        LogWarning("font file '{}' cannot be read", path);
        return false;
    }
    Face f;
    // stb_truetype keeps pointers into the file's bytes instead of copying them, so the face must
    // hold them as long as info is used.
    f.data = data;
    auto info = std::make_shared<stbtt_fontinfo>();
    int offset = stbtt_GetFontOffsetForIndex(data->data(), 0);
    if (offset < 0 || !stbtt_InitFont(info.get(), data->data(), offset)) {
        LogWarning("font file '{}' is not a usable TrueType font", path);
        return false;
    }
    f.emScale = stbtt_ScaleForMappingEmToPixels(info.get(), kBasePixels);
    int asc = 0, desc = 0, gap = 0;
    stbtt_GetFontVMetrics(info.get(), &asc, &desc, &gap);
    f.ascent = float(asc) * f.emScale;
    // Descent is negative below the baseline, which is why line heights subtract it.
    f.descent = float(desc) * f.emScale;
    f.lineGap = float(gap) * f.emScale;
    f.info = info;
    f.ok = true;
    if (faces_.size() < kFaceCount) faces_.resize(kFaceCount);
    faces_[size_t(style)] = std::move(f);
    return true;
}

// Falls back from bold italic to bold, and otherwise to slot 0. Layout turns the returned
// reference into an index into faces_, so it must always refer to an element of that vector; a
// style that falls back then shares the glyphs and kerning of the face it lands on.
const FontAtlas::Face& FontAtlas::FaceFor(FontStyle style) const {
    size_t idx = size_t(style);
    if (idx < kFaceCount && !tried_[idx] && loaded()) {
        // Styles are read when a text first asks for them; most screens never use some.
        tried_[idx] = true;
        // When fontconfig offers the regular file again, the style has no file of its own; loading
        // it would only fill the atlas with duplicate glyphs.
        std::string path = FindFontFile(family_, style);
        if (!path.empty() && path != FindFontFile(family_, FontStyle::Normal)) LoadFace(style, path);
    }
    if (idx < faces_.size() && faces_[idx].ok) return faces_[idx];
    if (style == FontStyle::BoldAndItalic) return FaceFor(FontStyle::Bold);
    return faces_[0];
}

// Fills the atlas in rows from left to right, with one pixel between glyphs so that filtering does
// not mix neighbours. From pen (1, 1), a glyph 20 wide moves the pen to x 22; if the tallest in
// the row is 30, the next row starts at y 32. False means there is no room left.
bool FontAtlas::Pack(int w, int h, int& x, int& y) {
    if (w + 2 > kAtlasSize || h + 2 > kAtlasSize) return false;
    if (penX_ + w + 1 > kAtlasSize) {
        penX_ = 1;
        penY_ += rowH_ + 1;
        rowH_ = 0;
    }
    if (penY_ + h + 1 > kAtlasSize) return false;
    x = penX_;
    y = penY_;
    penX_ += w + 1;
    rowH_ = std::max(rowH_, h);
    return true;
}

const FontAtlas::Glyph& FontAtlas::GetGlyph(int face, char32_t cp) {
    uint64_t key = (uint64_t(face) << 32) | uint64_t(cp);
    if (auto it = glyphs_.find(key); it != glyphs_.end()) return it->second;
    const Face& f = faces_[size_t(face)];
    auto* info = static_cast<stbtt_fontinfo*>(f.info.get());
    // A character the font lacks is cached as a copy of '?'. The test on '?' itself ends the
    // recursion when the font lacks that as well.
    if (cp != '?' && stbtt_FindGlyphIndex(info, int(cp)) == 0) {
        const Glyph& fallback = GetGlyph(face, '?');
        return glyphs_[key] = fallback;
    }
    Glyph g;
    int adv = 0, lsb = 0;
    stbtt_GetCodepointHMetrics(info, int(cp), &adv, &lsb);
    g.advance = float(adv) * f.emScale;
    int w = 0, h = 0, xoff = 0, yoff = 0;
    // The outline sits at value 128 and the field falls by 128 / kPadding per pixel, reaching 0 at
    // kPadding pixels outside it.
    unsigned char* sdf = stbtt_GetCodepointSDF(info, f.emScale, int(cp), kPadding, 128,
                                               128.0f / float(kPadding), &w, &h, &xoff, &yoff);
    // Characters without an outline, such as the space, skip this and keep only their advance.
    if (sdf && w > 0 && h > 0) {
        int x = 0, y = 0;
        if (!Pack(w, h, x, y)) {
            // Full: start over. Glyphs of this frame already laid out may show wrong until redrawn.
            if (!resetLogged_) LogWarning("glyph atlas full; it is rebuilt");
            resetLogged_ = true;
            glyphs_.clear();
            // Texture coordinates handed out earlier no longer match the atlas; the raised number
            // makes that detectable.
            ++generation_;
            std::fill(pixels_.begin(), pixels_.end(), 0);
            Changed(0, kAtlasSize);
            // The pen must be back at the start before Pack is called again.
            penX_ = penY_ = 1;
            rowH_ = 0;
            Pack(w, h, x, y);
        }
        for (int row = 0; row < h; ++row)
            std::copy_n(sdf + size_t(row) * size_t(w), size_t(w), pixels_.begin() + ptrdiff_t(size_t(y + row) * kAtlasSize + size_t(x)));
        Changed(y, y + h);
        g.hasBitmap = true;
        g.x0 = float(xoff);
        // yoff counts downwards from the baseline to the bitmap's top, while layout has y going
        // up. With yoff -20 and h 25 the bottom edge is at -5, five below the baseline.
        g.y0 = float(-(yoff + h));
        g.w = float(w);
        g.h = float(h);
        const float inv = 1.0f / float(kAtlasSize);
        // Rows are stored top first, so the glyph's bottom edge is the larger v.
        g.uv = {float(x) * inv, float(y + h) * inv, float(w) * inv, -float(h) * inv};
        ++version_;
    }
    if (sdf) stbtt_FreeSDF(sdf, nullptr);
    return glyphs_[key] = g;
}

float FontAtlas::Kern(int face, char32_t a, char32_t b) const {
    // Every Unicode value fits in 21 bits, so both characters and the face share one key without
    // overlapping.
    uint64_t key = (uint64_t(face) << 42) | (uint64_t(a & 0x1FFFFF) << 21) | uint64_t(b & 0x1FFFFF);
    if (auto it = kerning_.find(key); it != kerning_.end()) return it->second;
    const Face& f = faces_[size_t(face)];
    auto* info = static_cast<stbtt_fontinfo*>(f.info.get());
    float k = float(stbtt_GetCodepointKernAdvance(info, int(a), int(b))) * f.emScale;
    // Bounds the cache. Clearing is harmless to callers, who get the value and not a reference.
    if (kerning_.size() > 65536) kerning_.clear();
    return kerning_[key] = k;
}

float FontAtlas::LineHeight(const TextStyle& style) const {
    if (!loaded()) return 0;
    const Face& f = FaceFor(style.fontStyle);
    float k = style.fontSize / kBasePixels;
    // Must agree with lineH in Layout, or measured and drawn line spacing drift apart.
    return (f.ascent - f.descent + f.lineGap) * k * style.lineSpacing;
}

// Quads are in text pixels with y going up from the rectangle's bottom edge. Lines are split
// first, because vertical alignment needs their number before the first glyph can be placed.
TextLayout FontAtlas::Layout(std::string_view text, const TextStyle& style, Vec2 rectSize) {
    TextLayout out;
    // Written as a negated comparison so that a NaN size is refused too.
    if (!loaded() || text.empty() || !(style.fontSize > 0)) return out;
    const Face& face = FaceFor(style.fontStyle);
    int fi = int(&face - faces_.data());
    const float k = style.fontSize / kBasePixels;
    std::u32string cps = DecodeUtf8(text);
    for (char32_t& c : cps)
        if (c == '\t') c = ' ';

    // Width a character adds to its line, including kerning with the one before it; line ends add
    // nothing.
    auto advance = [&](size_t i) {
        char32_t c = cps[i];
        if (c == '\n' || c == '\r') return 0.0f;
        float a = GetGlyph(fi, c).advance;
        if (i > 0 && cps[i - 1] != '\n') a += Kern(fi, cps[i - 1], c);
        return a * k;
    };

    struct Line {
        size_t begin, end;
    };
    std::vector<Line> lines;
    const bool wrap = style.wrap && rectSize.x > 0;
    size_t start = 0, lastSpace = std::u32string::npos;
    float pen = 0;
    for (size_t i = 0; i < cps.size(); ++i) {
        char32_t c = cps[i];
        if (c == '\n') {
            lines.push_back({start, i});
            start = i + 1;
            pen = 0;
            lastSpace = std::u32string::npos;
            continue;
        }
        float a = advance(i);
        // A space never forces a break; it may hang over the edge and is trimmed later. Requiring
        // i > start puts at least one character on each line however narrow the rectangle, and the
        // 0.01 absorbs rounding when the rectangle is exactly as wide as the text.
        if (wrap && c != ' ' && i > start && pen + a > rectSize.x + 0.01f) {
            if (lastSpace != std::u32string::npos && lastSpace >= start) {
                lines.push_back({start, lastSpace});
                start = lastSpace + 1;
            } else {
                lines.push_back({start, i});  // a word wider than the rectangle breaks where it must
                start = i;
            }
            lastSpace = std::u32string::npos;
            pen = 0;
            // Characters after the break have already been passed, so their width is counted again
            // for the new line. With advances of 10 and a width of 45, "aa bb" breaks at its
            // second b: "aa" is stored and the pen restarts at 10 for the first b.
            for (size_t j = start; j < i; ++j) pen += advance(j);
        }
        if (c == ' ') lastSpace = i;
        pen += a;
    }
    // Added even when empty, so a text ending in a newline counts one more line.
    lines.push_back({start, cps.size()});

    const float naturalH = (face.ascent - face.descent + face.lineGap) * k;
    const float lineH = naturalH * style.lineSpacing;
    const float blockH = lineH * float(lines.size());
    // Relies on the alignment values running row by row: 5 gives v 1 and h 2, middle right.
    int v = int(style.alignment) / 3;  // 0 upper, 1 middle, 2 lower
    int h = int(style.alignment) % 3;  // 0 left, 1 centre, 2 right
    // For a rectangle 100 high and a block of 40, the top is at 100, 70 or 40.
    float top = v == 0 ? rectSize.y : v == 1 ? (rectSize.y + blockH) * 0.5f : blockH;
    out.lines = int(lines.size());
    out.size.y = blockH;
    for (size_t li = 0; li < lines.size(); ++li) {
        Line ln = lines[li];
        // Trailing spaces are left out of the width, so centred and right-aligned lines line up by
        // their visible text.
        size_t end = ln.end;
        while (end > ln.begin && (cps[end - 1] == ' ' || cps[end - 1] == '\r')) --end;
        float width = 0;
        for (size_t i = ln.begin; i < end; ++i) {
            // Measured just as the glyphs are placed below, so a right-aligned line ends at the
            // rectangle's edge.
            if (i > ln.begin) width += Kern(fi, cps[i - 1], cps[i]) * k;
            width += GetGlyph(fi, cps[i]).advance * k;
        }
        out.size.x = std::max(out.size.x, width);
        float x = h == 0 ? 0 : h == 1 ? (rectSize.x - width) * 0.5f : rectSize.x - width;
        // Extra line spacing is shared above and below the glyphs.
        float baseline = top - float(li) * lineH - face.ascent * k - (lineH - naturalH) * 0.5f;
        for (size_t i = ln.begin; i < end; ++i) {
            if (i > ln.begin) x += Kern(fi, cps[i - 1], cps[i]) * k;
            const Glyph g = GetGlyph(fi, cps[i]);
            if (g.hasBitmap) out.quads.push_back({{x + g.x0 * k, baseline + g.y0 * k, g.w * k, g.h * k}, g.uv});
            x += g.advance * k;
        }
    }
    return out;
}

}  // namespace engine
