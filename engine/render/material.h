#pragma once
// How a surface looks: colour, picture, blending, emission; and the sky behind the scene.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/ui/ui.h"  // Texture

namespace engine {

enum class BlendMode {
    Opaque,
    Transparent,  // alpha blending: material alpha × texture alpha × vertex-colour alpha
    Additive,     // glow (flames, light cones)
};

enum class MaterialKind {
    Lit,    // sun, local lights, shadows, fog
    Unlit,  // colour as is (fog still applies)
    Sky,    // the camera's sky: gradient, or `mainTexture` as a panorama
};

class Material {
public:
    std::string name;
    MaterialKind kind = MaterialKind::Lit;
    Color color = Color::White();
    std::shared_ptr<Texture> mainTexture;
    Vec2 mainTextureScale{1, 1};
    Vec2 mainTextureOffset{0, 0};
    Color emission = Color::Black();  // added after lighting; the glow of lamps and lit signs
    BlendMode blend = BlendMode::Opaque;
    bool useVertexColors = true;  // multiply by the mesh's vertex colours when it has them
    bool doubleSided = false;
    float smoothness = 0.3f;      // size and strength of the highlight, 0 = matte

    // Sky gradient (kind == Sky without a texture): zenith, horizon and ground colours.
    Color skyTop{0.25f, 0.45f, 0.85f, 1};
    Color skyHorizon{0.75f, 0.85f, 0.95f, 1};
    Color skyBottom{0.35f, 0.35f, 0.33f, 1};
    float sunDiscSize = 0.03f;  // radius of the sun's disc on the sky, 0 for none

    Material() = default;
    explicit Material(std::string n, Color c = Color::White()) : name(std::move(n)), color(c) {}

    static std::shared_ptr<Material> Create(std::string n, Color c = Color::White()) {
        return std::make_shared<Material>(std::move(n), c);
    }
    static std::shared_ptr<Material> Unlit(std::string n, Color c);
    static std::shared_ptr<Material> Transparent(std::string n, Color c);
    static std::shared_ptr<Material> Sky(std::string n, Color top, Color horizon, Color bottom);
    std::shared_ptr<Material> Clone() const { return std::make_shared<Material>(*this); }

    bool transparent() const { return blend != BlendMode::Opaque; }
};

using MaterialPtr = std::shared_ptr<Material>;

// Pictures from files or memory (PNG, JPEG, BMP, TGA). Null, with a log line naming the source,
// when the data cannot be decoded.
std::shared_ptr<Texture> LoadTexture(const std::string& path);
std::shared_ptr<Texture> DecodeTexture(const uint8_t* data, size_t size, const std::string& what = "picture");
std::shared_ptr<Texture> TextureFromPixels(int width, int height, std::vector<uint8_t> rgba);
// PNG of RGBA pixels (top row first). False, with a log line, when the file cannot be written.
bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba);

}  // namespace engine
