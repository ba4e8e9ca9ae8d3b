#pragma once
// Text painted into a picture once, for words that stand in the 3D world (signs, plates): the
// interface's own font, laid out and filled from its distance-field glyphs.
#include <memory>
#include <string>

#include "engine/ui/ui.h"

namespace engine {

// A `width` × `height` picture of `paper` with `text` centred on it in `ink`, as large as fits
// one line, painted when first drawn (Texture::Later). Without a usable system font the picture
// is plain paper (and a log line says so).
std::shared_ptr<Texture> PaintText(const std::string& text, int width, int height, Color ink, Color paper,
                                   FontStyle style = FontStyle::Bold);

class FontAtlas;
// While shared, pictures painted on the calling thread take their glyphs from `atlas` (the
// interface's: one atlas and one set of glyphs instead of two); otherwise from one of their own,
// loaded when first needed. Unsharing an atlas that is not the shared one does nothing.
void ShareFontWithPictures(FontAtlas* atlas);
void UnshareFontWithPictures(FontAtlas* atlas);

}  // namespace engine
