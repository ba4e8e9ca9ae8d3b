#pragma once
// Small OpenGL helpers shared by the renderer's passes (internal to engine/render).
#include <epoxy/gl.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/core/math.h"

namespace engine::gl {

// Shaders are written for OpenGL 3.3 core using only what OpenGL ES 3.0 also accepts, so a
// phone build only swaps this header line.
constexpr const char* kVersionLine = "#version 330 core\n";

class Program {
public:
    Program() = default;
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // False with `error` filled when a stage does not compile or the program does not link.
    // `defines` goes between the version line and each stage's body.
    bool Build(const char* name, const char* vertex, const char* fragment, std::string& error, const char* defines = "");
    void Use() const { glUseProgram(id_); }
    GLint Loc(const char* uniform);
    GLuint id() const { return id_; }

    void Set(const char* u, float v) { glUniform1f(Loc(u), v); }
    void Set(const char* u, int v) { glUniform1i(Loc(u), v); }
    void Set(const char* u, const Vec2& v) { glUniform2f(Loc(u), v.x, v.y); }
    void Set(const char* u, const Vec3& v) { glUniform3f(Loc(u), v.x, v.y, v.z); }
    void Set(const char* u, const Vec4& v) { glUniform4f(Loc(u), v.x, v.y, v.z, v.w); }
    void Set(const char* u, const Mat4& m) { glUniformMatrix4fv(Loc(u), 1, GL_FALSE, &m[0][0]); }

private:
    // Looked up by the name as given: no string is built for each uniform set.
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    GLuint id_ = 0;
    std::unordered_map<std::string, GLint, NameHash, std::equal_to<>> locs_;
};

inline Vec3 Rgb(const Color& c) { return {c.r, c.g, c.b}; }
inline Vec4 Rgba(const Color& c) { return {c.r, c.g, c.b, c.a}; }
// 0..1 to a byte, as vertex colours are stored.
inline uint8_t Byte(float v) { return uint8_t(std::lround(Clamp01(v) * 255.0f)); }

}  // namespace engine::gl
