#pragma once
// The game's built-in pictures, painted by code at start-up into one atlas so the interface
// and particles look finished without image files: panels, buttons, circles, gauge ring, star,
// lock, arrow, coins and a few icons.
#include <memory>
#include <string>
#include <vector>

#include "engine/ui/ui.h"

namespace engine {

struct AtlasSprite {
    std::string name;
    int x = 0, y = 0, width = 0, height = 0;  // pixels in the atlas, origin top-left
    // Nine-slice border in pixels (left, bottom, right, top): corners keep their size when the
    // picture is stretched. All zero for pictures that simply scale.
    Vec4 border{0, 0, 0, 0};
};

class SpriteAtlas {
public:
    // The built-in atlas's layout, made on first use.
    static const SpriteAtlas& Builtin();
    // Registers the built-in names and sizes with the sprite library (no pixels are made), so
    // headless runs can size images by their sprite.
    static void RegisterNames();
    static std::vector<std::string> Names();

    const AtlasSprite* Find(const std::string& name) const;
    const std::vector<AtlasSprite>& sprites() const { return sprites_; }
    // The atlas's pixels, painted anew on each call: the renderer uploads them and lets them go.
    std::shared_ptr<Texture> Paint() const;
    static constexpr int kWidth = 1024;
    int height() const { return height_; }

private:
    SpriteAtlas() = default;
    void Build();

    static constexpr int kPad = 4;
    std::vector<AtlasSprite> sprites_;
    int height_ = 0;
};

}  // namespace engine
