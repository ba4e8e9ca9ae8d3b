/*
 * Builds material variants and converts pictures to and from RGBA bytes. The variants start from
 * Create and overwrite just the fields that differ. Files and encoded bytes are decoded by
 * stb_image and meet in one helper that fills a Texture, while raw pixels are checked and moved in
 * directly. Failures are logged and come back as null or false, so callers must test the result.
 */
#include "engine/render/material.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/core/log.h"

namespace engine {

std::shared_ptr<Material> Material::Unlit(std::string n, Color c) {
    auto m = Create(std::move(n), c);
    m->kind = MaterialKind::Unlit;
    return m;
}

std::shared_ptr<Material> Material::Transparent(std::string n, Color c) {
    auto m = Create(std::move(n), c);
    m->blend = BlendMode::Transparent;
    return m;
}

std::shared_ptr<Material> Material::Sky(std::string n, Color top, Color horizon, Color bottom) {
    auto m = Create(std::move(n));
    m->kind = MaterialKind::Sky;
    m->skyTop = top;
    m->skyHorizon = horizon;
    m->skyBottom = bottom;
    return m;
}

namespace {
// Takes ownership of `data`: the pixels are copied into the texture, then the stb buffer is freed,
// so the caller must not touch it afterwards. It must hold w * h * 4 bytes.
std::shared_ptr<Texture> FromStb(unsigned char* data, int w, int h) {
    auto t = std::make_shared<Texture>();
    t->width = w;
    t->height = h;
    t->pixels.assign(data, data + size_t(w) * size_t(h) * 4);
    t->version = 1;
    stbi_image_free(data);
    return t;
}
}  // namespace

std::shared_ptr<Texture> LoadTexture(const std::string& path) {
    int w = 0, h = 0, n = 0;
    // The final 4 makes stb deliver RGBA whatever the file holds; `n` receives the file's own
    // channel count and is not used.
    unsigned char* data = stbi_load(path.c_str(), &w, &h, &n, 4);
    if (!data) {
        LogWarning("texture '{}' could not be loaded: {}", path, stbi_failure_reason() ? stbi_failure_reason() : "unknown");
        return nullptr;
    }
    return FromStb(data, w, h);
}

std::shared_ptr<Texture> DecodeTexture(const uint8_t* bytes, size_t size, const std::string& what) {
    // stb takes the length as an int, so larger sizes are refused before the cast below.
    if (!bytes || size == 0 || size > size_t(INT32_MAX)) {
        LogWarning("{} could not be decoded: no data", what);
        return nullptr;
    }
    int w = 0, h = 0, n = 0;
    unsigned char* data = stbi_load_from_memory(bytes, int(size), &w, &h, &n, 4);
    if (!data) {
        LogWarning("{} could not be decoded: {}", what, stbi_failure_reason() ? stbi_failure_reason() : "unknown");
        return nullptr;
    }
    return FromStb(data, w, h);
}

std::shared_ptr<Texture> TextureFromPixels(int width, int height, std::vector<uint8_t> rgba) {
    // The sign tests come first so that no negative side is cast to size_t. A 2x3 picture needs
    // exactly 2 * 3 * 4 = 24 bytes.
    if (width <= 0 || height <= 0 || rgba.size() != size_t(width) * size_t(height) * 4) {
        LogWarning("texture of {}x{} pixels needs {} bytes, got {}", width, height,
                   size_t(std::max(width, 0)) * size_t(std::max(height, 0)) * 4, rgba.size());
        return nullptr;
    }
    auto t = std::make_shared<Texture>();
    t->width = width;
    t->height = height;
    t->pixels = std::move(rgba);
    t->version = 1;
    return t;
}

bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba) {
    if (width <= 0 || height <= 0 || rgba.size() != size_t(width) * size_t(height) * 4) {
        LogWarning("screenshot '{}' not written: no picture", path);
        return false;
    }
    // The last argument is the distance between rows in bytes: four per pixel, with no padding.
    if (!stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4)) {
        LogWarning("screenshot '{}' could not be written", path);
        return false;
    }
    return true;
}

}  // namespace engine
