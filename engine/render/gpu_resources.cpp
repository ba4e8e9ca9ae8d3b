// What the GPU holds for the scene: shader programs, meshes and textures uploaded on first use
// and again when their source changes, freed once the source is gone.
#include <algorithm>
#include <cstring>

#include "engine/core/log.h"
#include "engine/render/renderer_impl.h"
#include "engine/render/shaders.h"

namespace engine {

namespace gl {

// Needs the GL context that made the program still current. An id of 0 means Build never got as
// far as creating one.
Program::~Program() {
    if (id_) glDeleteProgram(id_);
}

// Returns the shader, or 0 with the driver's message in `log`, cut to 2047 characters; the failed
// shader is already deleted then.
static GLuint Compile(GLenum type, const char* defines, const char* body, std::string& log) {
    GLuint s = glCreateShader(type);
    // GL joins the three strings into one source. The version line has to come first because GLSL
    // allows only comments and blanks before #version.
    const char* parts[3] = {kVersionLine, defines, body};
    glShaderSource(s, 3, parts, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char buf[2048] = {};
        glGetShaderInfoLog(s, sizeof(buf) - 1, nullptr, buf);
        log = buf;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

bool Program::Build(const char* name, const char* vertex, const char* fragment, std::string& error, const char* defines) {
    std::string log;
    GLuint vs = Compile(GL_VERTEX_SHADER, defines, vertex, log);
    if (!vs) {
        error = fmt::format("{} vertex shader: {}", name, log);
        return false;
    }
    GLuint fs = Compile(GL_FRAGMENT_SHADER, defines, fragment, log);
    if (!fs) {
        glDeleteShader(vs);
        error = fmt::format("{} fragment shader: {}", name, log);
        return false;
    }
    id_ = glCreateProgram();
    glAttachShader(id_, vs);
    glAttachShader(id_, fs);
    glLinkProgram(id_);
    // Deleting an attached shader only marks it: GL frees it together with the program, so nothing
    // else has to remember the two ids.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(id_, GL_LINK_STATUS, &ok);
    // On a failed link `id_` stays set, so the destructor still frees the program.
    if (!ok) {
        char buf[2048] = {};
        glGetProgramInfoLog(id_, sizeof(buf) - 1, nullptr, buf);
        error = fmt::format("{} program: {}", name, buf);
        return false;
    }
    return true;
}

// Caches the location by name, including the -1 GL gives for a uniform the linked program does not
// use; glUniform calls ignore -1, so the Set overloads need no check. Those write to the program
// in use, so call Use() before them.
GLint Program::Loc(const char* uniform) {
    auto it = locs_.find(std::string_view(uniform));
    if (it != locs_.end()) return it->second;
    GLint l = glGetUniformLocation(id_, uniform);
    locs_.emplace(uniform, l);
    return l;
}

}  // namespace gl

namespace {

// The next mipmap level of RGBA pixels (w x h, updated to the new size): each texel the mean of
// the 2x2 it covers; an odd last row or column is averaged with itself.
void HalveRgba(const std::vector<uint8_t>& src, int& w, int& h, std::vector<uint8_t>& out) {
    // Sides round down but stop at 1, so 5x1 becomes 2x1 and then 1x1. `out` must be a different
    // vector from `src`, since it is resized and written while `src` is still read.
    const int nw = std::max(1, w / 2), nh = std::max(1, h / 2);
    out.resize(size_t(nw) * size_t(nh) * 4);
    for (int y = 0; y < nh; ++y) {
        // The clamps keep a side of 1 inside the picture: with h = 1, both r0 and r1 are row 0,
        // and the mean is taken over that row twice.
        const size_t r0 = size_t(std::min(2 * y, h - 1)) * size_t(w), r1 = size_t(std::min(2 * y + 1, h - 1)) * size_t(w);
        for (int x = 0; x < nw; ++x) {
            const size_t c0 = size_t(std::min(2 * x, w - 1)), c1 = size_t(std::min(2 * x + 1, w - 1));
            uint8_t* d = &out[(size_t(y) * size_t(nw) + size_t(x)) * 4];
            // The + 2 rounds to the nearest value instead of down: 1, 1, 1 and 0 sum to 3, and (3
            // + 2) / 4 gives 1 where 3 / 4 would give 0.
            for (size_t k = 0; k < 4; ++k)
                d[k] = uint8_t((src[(r0 + c0) * 4 + k] + src[(r0 + c1) * 4 + k] + src[(r1 + c0) * 4 + k] +
                                src[(r1 + c1) * 4 + k] + 2) / 4);
        }
    }
    w = nw;
    h = nh;
}

}  // namespace

// Returns the mesh's GPU copy, uploading it when new or changed, or null when there is nothing to
// draw. The pointer leads into the cache and Sweep erases entries there, so do not keep it across
// a Sweep.
Renderer::Impl::GpuMesh* Renderer::Impl::MeshFor(const MeshPtr& mesh) {
    auto [it, fresh] = meshes.try_emplace(mesh->id());
    GpuMesh& g = it->second;
    if (fresh) {
        g.source = mesh;
        glGenVertexArrays(1, &g.vao);
        glGenBuffers(1, &g.vbo);
        glGenBuffers(1, &g.ibo);
        glBindVertexArray(g.vao);
        glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
        // Bytes per vertex, matching the packing loop below: position 12, normal 12, uv 8, colour
        // 4. The attribute offsets 0, 12, 24 and 32 follow from it.
        constexpr GLsizei stride = 36;
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(0));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(12));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(24));
        glEnableVertexAttribArray(3);
        glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(32));
        // Attributes 4 to 7 are the four columns of a per-instance matrix, 16 bytes apart, and
        // divisor 1 advances them once per instance. glVertexAttribPointer records the buffer
        // bound at that moment, so `instanceVbo` must exist before the first mesh arrives and keep
        // its id.
        glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
        for (GLuint i = 0; i < 4; ++i) {
            glEnableVertexAttribArray(4 + i);
            glVertexAttribPointer(4 + i, 4, GL_FLOAT, GL_FALSE, sizeof(Mat4), reinterpret_cast<void*>(size_t(i) * 16));
            glVertexAttribDivisor(4 + i, 1);
        }
        // The index buffer binding is part of the vertex array's state, so it is made while `vao`
        // is still bound.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
        glBindVertexArray(0);
    }
    if (g.version == mesh->version()) return g.valid ? &g : nullptr;
    // Recorded before the validity test, so a bad mesh is examined once per version; later calls
    // return null from the line above until its version changes.
    g.version = mesh->version();
    g.valid = false;
    if (!mesh->Valid()) {
        // insert() reports true only for an id not yet in the set, so the warning comes once per
        // mesh and not again for each new version.
        if (reportedMeshes.insert(mesh->id()).second)
            LogWarning("mesh '{}' has triangles that point outside its {} vertices; it is not drawn", mesh->name,
                       mesh->vertexCount());
        return nullptr;
    }
    const auto& pos = mesh->vertices();
    const size_t n = pos.size();
    std::vector<Vec3> normals = mesh->normals();
    // The normals are computed on a copy, which leaves the caller's mesh as it was.
    if (normals.size() != n) {
        // Missing or mismatched normals: derive them from the faces.
        Mesh tmp(*mesh);
        tmp.RecalculateNormals();
        normals = tmp.normals();
    }
    const auto& uv = mesh->uv();
    const auto& col = mesh->colors();
    std::vector<uint8_t> data(n * 36);
    // Short uv or colour arrays are filled up per vertex: with 4 vertices and 3 uvs, the last
    // vertex gets uv (0, 0). Vertices without a colour become white.
    for (size_t i = 0; i < n; ++i) {
        uint8_t* p = &data[i * 36];
        float f[8] = {pos[i].x, pos[i].y, pos[i].z, normals[i].x, normals[i].y, normals[i].z,
                      i < uv.size() ? uv[i].x : 0.0f, i < uv.size() ? uv[i].y : 0.0f};
        std::memcpy(p, f, sizeof(f));
        Color c = i < col.size() ? col[i] : Color::White();
        p[32] = gl::Byte(c.r);
        p[33] = gl::Byte(c.g);
        p[34] = gl::Byte(c.b);
        p[35] = gl::Byte(c.a);
    }
    std::vector<uint32_t> indices;
    g.subs.clear();
    for (int s = 0; s < mesh->subMeshCount(); ++s) {
        const auto& t = mesh->GetTriangles(s);
        // Submeshes share one index buffer, and each keeps its index count and byte offset. With 6
        // and then 3 indices, the offsets are 0 and 6 * 4 = 24.
        g.subs.push_back({GLsizei(t.size()), indices.size() * sizeof(uint32_t)});
        for (int i : t) indices.push_back(uint32_t(i));
    }
    // Without this, binding `ibo` below would replace the index buffer of whichever vertex array
    // was still bound.
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(data.size()), data.data(), GL_DYNAMIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(uint32_t)), indices.data(), GL_DYNAMIC_DRAW);
    g.valid = n > 0 && !indices.empty();

    return g.valid ? &g : nullptr;
}

// Returns a texture id that can always be bound: plain white for a null texture, and a 1x1 white
// image for unusable pixels. `mipmaps` counts only when the call uploads; otherwise the existing
// texture comes back as it is.
GLuint Renderer::Impl::TextureFor(const std::shared_ptr<Texture>& tex, bool mipmaps) {
    if (!tex) return whiteTex;
    auto [it, fresh] = textures.try_emplace(tex.get());
    GpuTexture& g = it->second;
    // A dead source means a new texture now lives at the old one's address.
    const bool upload = fresh || g.source.expired() || g.version != tex->version;
    // Must follow the expired() test, which needs the previous source.
    g.source = tex;
    if (fresh) glGenTextures(1, &g.id);
    if (!upload) return g.id;
    tex->Paint();  // a picture made Later gets its pixels when it is uploaded
    g.version = tex->version;
    if (!tex->valid()) {
        // A width of -1 marks a texture already reported, so the warning is not repeated for
        // further bad versions until a good upload stores a real width.
        if (g.width != -1)
            LogWarning("texture of {}x{} pixels has {} bytes; drawn white", tex->width, tex->height, tex->pixels.size());
        g.width = -1;
        glBindTexture(GL_TEXTURE_2D, g.id);
        const uint8_t white[4] = {255, 255, 255, 255};
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
        // The default minifying filter expects mipmaps; with just this one level the texture would
        // be incomplete and not sample as white.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        return g.id;
    }
    // Rows arrive top first; OpenGL's v runs up from the bottom row.
    const size_t row = size_t(tex->width) * 4;
    std::vector<uint8_t> flipped(tex->pixels.size());
    for (int y = 0; y < tex->height; ++y)
        std::memcpy(&flipped[size_t(y) * row], &tex->pixels[size_t(tex->height - 1 - y) * row], row);
    glBindTexture(GL_TEXTURE_2D, g.id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, tex->width, tex->height, 0, GL_RGBA, GL_UNSIGNED_BYTE, flipped.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    int levels = 1;
    if (mipmaps) {
        // Made here rather than by glGenerateMipmap: a software driver builds those with draws
        // whose shaders it compiles anew for many sizes, 5-30 ms a texture at first use.
        int lw = tex->width, lh = tex->height;
        std::vector<uint8_t> next;
        while (lw > 1 || lh > 1) {
            HalveRgba(flipped, lw, lh, next);
            flipped.swap(next);
            glTexImage2D(GL_TEXTURE_2D, levels++, GL_RGBA8, lw, lh, 0, GL_RGBA, GL_UNSIGNED_BYTE, flipped.data());
        }
    }
    // GL treats a mipmapped texture as incomplete if levels up to this limit are absent. An 8x2
    // picture gives 8x2, 4x1, 2x1 and 1x1, so `levels` is 4 and the limit 3.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels - 1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    g.width = tex->width;
    g.height = tex->height;
    tex->LetGoOfPixels();  // a picture made Later is painted again if it is ever uploaded again
    return g.id;
}

void Renderer::Impl::UploadFontAtlas() {
    // Empty pixels return before the version is stored, so the first real atlas is still seen as
    // new.
    if (fontVersion == font.version() || font.pixels().empty()) return;
    fontVersion = font.version();
    // Only the rows new glyphs went into: a whole upload is 1 MB for a glyph of a few kB.
    const auto [first, end] = font.TakeChangedRows();
    if (first >= end) return;
    glBindTexture(GL_TEXTURE_2D, fontTex);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Replaces whole rows in storage that must already be allocated. Rows [40, 64) send 24 * 1024
    // bytes, starting at byte 40 * 1024. TakeChangedRows has reset the range by now, so a second
    // caller elsewhere would take rows from this upload.
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, first, FontAtlas::kAtlasSize, end - first, GL_RED, GL_UNSIGNED_BYTE,
                    font.pixels().data() + size_t(first) * FontAtlas::kAtlasSize);
}

// Frees GL objects whose source is gone; the cache holds sources weakly, so it never keeps them
// alive itself. erase() returns the next entry, hence no ++ on that branch. Needs a current GL
// context.
void Renderer::Impl::Sweep() {
    for (auto it = meshes.begin(); it != meshes.end();) {
        if (it->second.source.expired()) {
            glDeleteVertexArrays(1, &it->second.vao);
            glDeleteBuffers(1, &it->second.vbo);
            glDeleteBuffers(1, &it->second.ibo);
            reportedMeshes.erase(it->first);
            it = meshes.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = textures.begin(); it != textures.end();) {
        if (it->second.source.expired()) {
            glDeleteTextures(1, &it->second.id);
            it = textures.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace engine
