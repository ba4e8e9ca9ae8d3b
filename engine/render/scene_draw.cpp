// The 3D pass: what the active camera sees, culled and batched into instanced runs, lit by the sun
// and the local lights that reach each run, then sky, see-through surfaces and particles.
#include <algorithm>
#include <cmath>

#include "engine/render/frustum.h"
#include "engine/render/renderer_impl.h"

namespace engine {

namespace {

// Used only to rank suns. The weights add up to 1, so white scores exactly its intensity, while a
// pure blue sun of intensity 5 scores 0.55 and loses to a pure green one of intensity 1 at 0.59.
float Luminance(const Color& c) { return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b; }

}  // namespace

// Greedy scan that merges only neighbours, so the caller must first sort by the fields compared
// here or equal items end up in separate draws. Matrices are appended to the shared instanceData,
// which lets several calls fill one buffer. With byMaterial false, a run carries its first item's
// material and only doubleSided and the mesh part are sure to hold for the rest, which is enough
// for depth-only drawing.
void Renderer::Impl::BuildRuns(const std::vector<Item>& items, bool merge, bool byMaterial, std::vector<Run>& out) {
    size_t i = 0;
    while (i < items.size()) {
        size_t j = i + 1;
        if (merge)
            while (j < items.size() && items[j].mesh == items[i].mesh && items[j].sub == items[i].sub &&
                   items[j].material->doubleSided == items[i].material->doubleSided &&
                   (!byMaterial || (items[j].material == items[i].material && items[j].receive == items[i].receive &&
                                    items[j].lights == items[i].lights)))
                ++j;
        // The first index is read before this run's matrices are pushed: with 5 already stored, a
        // run of 3 items gets first 5 and count 3.
        Run r{items[i].material, items[i].mesh, items[i].sub, items[i].receive, instanceData.size(), j - i, 1e30f,
              items[i].lights};
        for (size_t k = i; k < j; ++k) r.nearest = std::min(r.nearest, items[k].distance);
        for (size_t k = i; k < j; ++k) instanceData.push_back(items[k].model);
        out.push_back(r);
        i = j;
    }
}

// Offsets are in bytes into the shared instance buffer, 64 per matrix and 16 per column: with
// first 5, column 2 starts at 5 * 64 + 32 = 352. The pointers are set again for each run because
// the draw call takes no starting instance. glVertexAttribPointer captures the bound array buffer,
// so instanceVbo must be bound before the loop.
void Renderer::Impl::DrawRun(const Run& run) {
    const GpuMesh::Sub& sub = run.mesh->subs[size_t(run.sub)];
    glBindVertexArray(run.mesh->vao);
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
    for (GLuint i = 0; i < 4; ++i)
        glVertexAttribPointer(4 + i, 4, GL_FLOAT, GL_FALSE, sizeof(Mat4),
                              reinterpret_cast<void*>(run.first * sizeof(Mat4) + size_t(i) * 16));
    glDrawElementsInstanced(GL_TRIANGLES, sub.count, GL_UNSIGNED_INT, reinterpret_cast<void*>(sub.offset),
                            GLsizei(run.count));
    ++drawCalls;
}

// Collects and culls first, then sorts, builds runs and uploads their matrices in one go, and only
// then draws: shadow map, opaque, sky, see-through, particles. The camera must not be null.
// Matrices have to be complete before the first draw, since the shadow pass and the main pass read
// the same buffer.
void Renderer::Impl::RenderScene(Camera* camera, int w, int h, RenderCounters& counters, const RendererOptions& options) {
    Engine& eng = Engine::Current();
    const float aspect = float(w) / float(std::max(1, h));
    const Mat4 view = camera->ViewMatrix();
    const Mat4 proj = camera->ProjectionMatrix(aspect);
    const Mat4 viewProj = proj * view;
    const Vec3 camPos = camera->transform().position();
    const Vec3 camFwd = camera->transform().forward();
    const Frustum frustum(viewProj);

    // Lights: the brightest sun, and the local lights nearest the camera that can touch the view.
    Light* sun = nullptr;
    // Starts below zero so that a black sun, scoring 0, can still be picked. The strict comparison
    // keeps the first one found on a tie.
    float sunScore = -1;
    std::vector<std::pair<float, Light*>> locals;
    for (Light* l : eng.FindObjectsOfType<Light>()) {
        if (!l->lit()) continue;
        if (l->type == LightType::Directional) {
            float s = l->intensity * Luminance(l->color);
            if (s > sunScore) sunScore = s, sun = l;
        } else {
            Vec3 p = l->transform().position();
            // Besides saving work, dropping ranges of zero or less keeps the shader from dividing
            // by them.
            if (l->range <= 0 || !frustum.Visible(p, l->range)) continue;
            locals.emplace_back(glm::length(p - camPos), l);
        }
    }
    // From here an index into locals is also the light's bit in every item's mask, so the order
    // must not change again. The limit has to fit both the 32-bit mask and the shader's arrays of
    // 16.
    size_t nLocal = std::min(locals.size(), size_t(Light::kMaxLocalLights));
    std::partial_sort(locals.begin(), locals.begin() + ptrdiff_t(nLocal), locals.end(),
                      [](const auto& a, const auto& b) { return a.first < b.first; });
    counters.localLights = int(nLocal);

    // Sun shadow: one square map following the camera.
    const bool shadowsOn = options.shadows && sun && sun->shadows != LightShadows::None && RenderSettings::shadowStrength > 0;
    // Stays the identity without shadows, so the light frustum and the shadow uniform below still
    // get a defined matrix.
    Mat4 lightVP(1.0f);
    float shadowRadius = 1;
    // A light shines along its forward axis, so the way to the sun is the opposite. Straight up
    // stands in when there is no sun, which keeps the later normalize valid; the sun's colour is
    // then zero.
    Vec3 toSun = sun ? -sun->transform().forward() : Vec3(0, 1, 0);
    if (shadowsOn) lightVP = SunShadowMatrix(toSun, camPos, camFwd, shadowRadius);
    const Frustum lightFrustum(lightVP);

    // What to draw. A receiver no shadow in the map can reach is drawn without the lookup.
    std::vector<Item> opaque, transparent, casters;
    ShadowReach shadowReach;
    shadowReach.lightVP = lightVP;
    // Clip space is 2 wide, so one texel is 2 / shadowSize and this slack is four texels. For a
    // 2048 map that is about 0.0039.
    shadowReach.margin = 8.0f / float(shadowSize);
    struct Receiver {
        std::vector<Item>* items;
        size_t first, count;
        Bounds bounds;
    };
    // Ranges are kept as indices because the item lists may reallocate while objects are still
    // being added.
    std::vector<Receiver> receivers;
    for (MeshRenderer* r : eng.FindObjectsOfType<MeshRenderer>()) {
        if (!r->enabled()) continue;
        MeshFilter* f = r->GetComponent<MeshFilter>();
        if (!f || !f->sharedMesh || f->sharedMesh->vertexCount() == 0) continue;
        const Mat4 model = r->transform().LocalToWorldMatrix();
        const Bounds wb = f->sharedMesh->bounds().Transformed(model);
        const bool visible = frustum.Visible(wb);
        // Tested against the sun's frustum, not the camera's: an object outside the view can still
        // throw its shadow into it.
        const bool casts = shadowsOn && r->castShadows && lightFrustum.Visible(wb);
        if (!visible) ++counters.objectsCulled;
        if (!visible && !casts) continue;
        // Items and runs hold this pointer until the last draw, so it has to stay valid while
        // later objects call MeshFor. An object with no usable GPU mesh is skipped before it
        // counts as drawn.
        GpuMesh* gm = MeshFor(f->sharedMesh);
        if (!gm) continue;
        if (visible) ++counters.objectsDrawn;
        const float depthAlong = glm::dot(wb.center - camPos, camFwd);
        const float radius = glm::length(wb.extents);
        // A light whose range misses the bounds adds nothing to any of the item's pixels, so the
        // shader need not loop over it. The margin covers meshes edited since their bounds.
        uint32_t lightMask = 0;
        // Measures from the light to the nearest point of the box, each axis clamped at zero. For
        // a box of half-size 1 and a light 5 away along one axis, the gap is 4: range 3 reaches
        // 3.5 and misses, range 4 reaches 4.5 and sets the bit.
        for (size_t i = 0; i < nLocal; ++i) {
            const Light* l = locals[i].second;
            const Vec3 p = l->transform().position();
            const Vec3 d = glm::max(glm::abs(p - wb.center) - wb.extents, Vec3(0.0f));
            const float reach = l->range + 0.5f;
            if (glm::dot(d, d) < reach * reach) lightMask |= 1u << i;
        }
        // Added even if every part turns out see-through and casts nothing. That can only leave a
        // needless shadow lookup, not lose a shadow.
        if (casts) shadowReach.AddCaster(wb);
        const size_t opaqueBefore = opaque.size(), transparentBefore = transparent.size();
        const auto& mats = r->sharedMaterials;
        for (int s = 0; s < int(gm->subs.size()); ++s) {
            if (gm->subs[size_t(s)].count == 0) continue;
            // With fewer materials than parts the last one repeats: of 3 parts and 2 materials,
            // part 2 uses material 1. Empty parts are skipped without renumbering, so the pairing
            // holds.
            const Material* m = mats.empty() ? nullptr : mats[size_t(std::min<size_t>(size_t(s), mats.size() - 1))].get();
            if (!m || m->kind == MaterialKind::Sky) m = &defaultMaterial;
            Item it{m, gm, s, r->receiveShadows, depthAlong, model, lightMask};
            // A ground centred 2 m ahead with a half-diagonal of 70 m sorts at 70, after a crate
            // at 5 m that hides some of it. See-through items keep the plain depth their
            // far-to-near order needs.
            if (visible && !m->transparent()) it.distance = std::max(depthAlong, radius);
            if (visible) (m->transparent() ? transparent : opaque).push_back(it);
            if (casts && !m->transparent()) casters.push_back(it);
        }
        // A caster shades itself; whether others reach the rest is known once all are listed.
        if (shadowsOn && r->receiveShadows && !casts) {
            receivers.push_back({&opaque, opaqueBefore, opaque.size() - opaqueBefore, wb});
            receivers.push_back({&transparent, transparentBefore, transparent.size() - transparentBefore, wb});
        }
    }
    // Must run before the sorts: the ranges refer to the unsorted lists, and receive is itself
    // part of the opaque sort key.
    for (const Receiver& rc : receivers)
        if (rc.count && !shadowReach.CanShade(rc.bounds))
            for (size_t k = rc.first; k < rc.first + rc.count; ++k) (*rc.items)[k].receive = false;
    counters.shadowCasters = int(casters.size());
    // Brings together what BuildRuns can merge. Equal materials imply equal doubleSided, so that
    // needs no comparison here.
    auto key = [](const Item& a, const Item& b) {
        if (a.material != b.material) return a.material < b.material;
        if (a.mesh != b.mesh) return a.mesh < b.mesh;
        if (a.sub != b.sub) return a.sub < b.sub;
        if (a.lights != b.lights) return a.lights < b.lights;
        return a.receive < b.receive;
    };
    std::sort(opaque.begin(), opaque.end(), key);
    // Materials are left out so that objects differing only in material share one depth draw; the
    // side setting comes first because it splits runs.
    std::sort(casters.begin(), casters.end(), [](const Item& a, const Item& b) {
        if (a.material->doubleSided != b.material->doubleSided) return a.material->doubleSided < b.material->doubleSided;
        return a.mesh != b.mesh ? a.mesh < b.mesh : a.sub < b.sub;
    });
    // Parts of one object have the same distance; a stable sort keeps them in the order they were
    // listed.
    std::stable_sort(transparent.begin(), transparent.end(),
                     [](const Item& a, const Item& b) { return a.distance > b.distance; });
    std::vector<Run> opaqueRuns, transparentRuns, shadowRuns;
    instanceData.clear();
    BuildRuns(opaque, true, true, opaqueRuns);
    // Near runs first: hidden pixels then fail the depth test before they are shaded.
    std::stable_sort(opaqueRuns.begin(), opaqueRuns.end(), [](const Run& a, const Run& b) { return a.nearest < b.nearest; });
    // Unmerged, because grouping would break the far-to-near order.
    BuildRuns(transparent, false, true, transparentRuns);
    BuildRuns(casters, true, false, shadowRuns);
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
    size_t bytes = instanceData.size() * sizeof(Mat4);
    if (bytes > instanceCapacity) {
        // At least doubles, so a slowly growing scene seldom reallocates: with room for 100
        // matrices (6400 bytes), a need for 101 gives 12800.
        instanceCapacity = std::max(bytes, instanceCapacity * 2);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(instanceCapacity), nullptr, GL_STREAM_DRAW);
    } else {
        // Asking for new storage of the same size lets the driver keep the old one for draws still
        // in flight, so the upload need not wait for them.
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(instanceCapacity), nullptr, GL_STREAM_DRAW);  // orphan
    }
    if (bytes) glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(bytes), instanceData.data());

    // Comes before the main pass, which samples this map. The framebuffer, viewport and depth,
    // cull and blend state are set afresh afterwards, whatever this pass leaves behind.
    if (shadowsOn) DrawShadowPass(lightVP, shadowRuns);

    // Main pass.
    glBindFramebuffer(GL_FRAMEBUFFER, drawTarget);
    glViewport(0, 0, w, h);
    const Color bg = camera->clearFlags == CameraClearFlags::SolidColor ? camera->backgroundColor : Color::Black();
    glClearColor(bg.r, bg.g, bg.b, 1.0f);
    // glClear obeys the depth mask, so writing must be on before the clear or old depth would
    // remain.
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CW);  // clockwise front faces in the world's left-handed frame
    glDisable(GL_BLEND);

    const Vec3 sunColor = sun ? gl::Rgb(sun->color) * sun->intensity : Vec3(0);
    // Packed as start, one over the span, and an on switch. Fog from 20 to 120 gives 0.01 for the
    // second, so a point 70 away is half fogged. The lower limit prevents a division by zero when
    // start and end meet.
    const Vec4 fog(RenderSettings::fogStartDistance,
                   1.0f / std::max(1e-3f, RenderSettings::fogEndDistance - RenderSettings::fogStartDistance),
                   RenderSettings::fog ? 1.0f : 0.0f, 0.0f);
    // Maps clip space from -1..1 to the 0..1 that texture coordinates and stored depth use: -1 *
    // 0.5 + 0.5 = 0.
    const Mat4 bias = glm::translate(Mat4(1.0f), Vec3(0.5f)) * glm::scale(Mat4(1.0f), Vec3(0.5f));
    Vec4 lightPos[Light::kMaxLocalLights], lightCol[Light::kMaxLocalLights], lightDir[Light::kMaxLocalLights];
    for (size_t i = 0; i < nLocal; ++i) {
        Light* l = locals[i].second;
        lightPos[i] = Vec4(l->transform().position(), l->range);
        lightCol[i] = Vec4(gl::Rgb(l->color) * l->intensity, 0);
        // The angle is the full cone, so 60 degrees gives cos 30 = 0.866. Other lights get -2,
        // which no cosine can reach and which the shader takes to mean no cone.
        float cosOuter = std::cos(Clamp(l->spotAngle, 1.0f, 179.0f) * 0.5f * kDeg2Rad);
        lightDir[i] = Vec4(l->transform().forward(), l->type == LightType::Spot ? cosOuter : -2.0f);
    }
    // Uniforms belong to a program, so each variant keeps what was last set on it.
    struct VariantState {
        bool frameSet = false;
        const Material* material = nullptr;
        bool receive = false;
        uint32_t lights = ~0u;
    };
    // Rebuilt on each call, so every variant used gets this frame's values again. The all-ones
    // mask matches no real set of lights, which forces the first upload.
    VariantState variantState[kLitVariants];
    int current = -1;
    auto setFrame = [&](gl::Program& p) {
        p.Set("uViewProj", viewProj);
        p.Set("uShadowMatrix", bias * lightVP);
        // One texel covers 2 * shadowRadius / shadowSize metres, and the lookup is moved 1.5
        // texels along the normal so surfaces do not shade themselves. A radius of 40 and a 2048
        // map give about 0.059 m.
        p.Set("uShadowNormalOffset", shadowsOn ? 1.5f * 2.0f * shadowRadius / float(shadowSize) : 0.0f);
        p.Set("uShadowTexel", Vec2(1.0f / float(shadowSize)));
        p.Set("uCameraPos", camPos);
        p.Set("uSunDir", glm::normalize(toSun));
        p.Set("uSunColor", sunColor);
        p.Set("uAmbientSky", gl::Rgb(RenderSettings::ambientSky) * RenderSettings::ambientIntensity);
        p.Set("uAmbientGround", gl::Rgb(RenderSettings::ambientGround) * RenderSettings::ambientIntensity);
        p.Set("uFog", fog);
        p.Set("uFogColor", gl::Rgb(RenderSettings::fogColor));
        p.Set("uTex", 0);
        p.Set("uShadowMap", 1);
    };
    // Each run gets only the lights that reach it, in the frame's order, so the sum is the same.
    auto setLights = [&](gl::Program& p, VariantState& state, uint32_t mask) {
        // The glUniform calls below write to the program in use, so p must be current.
        if (mask == state.lights) return;
        state.lights = mask;
        Vec4 pos[Light::kMaxLocalLights], col[Light::kMaxLocalLights], dir[Light::kMaxLocalLights];
        int n = 0;
        // Packs the chosen lights without gaps: mask 101 in binary puts lights 0 and 2 in slots 0
        // and 1, with a count of 2.
        for (size_t i = 0; i < nLocal; ++i)
            if (mask & (1u << i)) pos[n] = lightPos[i], col[n] = lightCol[i], dir[n] = lightDir[i], ++n;
        p.Set("uLightCount", n);
        if (n) {
            glUniform4fv(p.Loc("uLightPos"), GLsizei(n), &pos[0][0]);
            glUniform4fv(p.Loc("uLightColor"), GLsizei(n), &col[0][0]);
            glUniform4fv(p.Loc("uLightDir"), GLsizei(n), &dir[0][0]);
        }
    };
    auto setUniforms = [&](gl::Program& p, VariantState& state, const Material& m, bool receive) {
        if (&m == state.material && receive == state.receive) return;
        state.material = &m;
        state.receive = receive;
        p.Set("uColor", gl::Rgba(m.color));
        p.Set("uEmission", gl::Rgb(m.emission));
        p.Set("uVertexColor", m.useVertexColors ? 1.0f : 0.0f);
        p.Set("uSmooth", Clamp01(m.smoothness));
        p.Set("uDoubleSided", m.doubleSided ? 1.0f : 0.0f);
        p.Set("uUVTransform", Vec4(m.mainTextureScale, m.mainTextureOffset));
        p.Set("uShadowStrength", shadowsOn && receive ? Clamp01(RenderSettings::shadowStrength) : 0.0f);
    };
    // Texture, culling and blending are context state, not the program's, so one tracker serves
    // all variants. The sky changes texture and culling without resetting it; that works because
    // the last opaque material cannot also be the first see-through one.
    const Material* bound = nullptr;
    auto setMaterial = [&](const Material& m) {
        if (&m == bound) return;
        bound = &m;
        glBindTexture(GL_TEXTURE_2D, TextureFor(m.mainTexture));
        if (m.doubleSided) glDisable(GL_CULL_FACE);
        else glEnable(GL_CULL_FACE);
        // The alpha factors differ from the colour ones to preserve the frame's alpha.
        // Half-transparent over opaque gives 0.5 + 1 * 0.5 = 1, where the colour factors would
        // leave 0.75; additive drawing keeps the old alpha untouched.
        if (m.blend == BlendMode::Additive) glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
        else glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    };
    // The cheapest variant that draws the run exactly.
    auto prepare = [&](const Run& r) {
        const bool litKind = r.material->kind == MaterialKind::Lit;
        const bool shadowed = litKind && shadowsOn && r.receive;
        const bool lights = litKind && r.lights != 0;
        const int v = litKind ? LitVariant(shadowed, lights) : kUnlit;
        gl::Program& p = lit[v];
        VariantState& state = variantState[v];
        if (v != current) {
            // Use comes before any uniform is set, and frame values are sent only the first time a
            // variant appears.
            p.Use();
            current = v;
            if (!state.frameSet) setFrame(p);
            state.frameSet = true;
        }
        if (lights) setLights(p, state, r.lights);
        setUniforms(p, state, *r.material, r.receive);
        setMaterial(*r.material);
    };
    // The shadow map stays on unit 1 throughout. Unit 0 must be active again afterwards, as
    // setMaterial binds to whichever unit is active.
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, shadowTex);
    glActiveTexture(GL_TEXTURE0);

    for (const Run& r : opaqueRuns) {
        prepare(r);
        DrawRun(r);
    }

    // Sky, behind everything drawn so far (it only fills pixels left at the far plane).
    if (camera->clearFlags == CameraClearFlags::Skybox) {
        const Material* skyMat = &defaultSky;
        if (auto* box = camera->GetComponent<Skybox>(); box && box->enabled() && box->material)
            skyMat = box->material.get();
        else if (RenderSettings::skybox)
            skyMat = RenderSettings::skybox.get();
        // The sky lies at depth 1, the value the buffer was cleared to, so GL_LESS would reject it
        // everywhere.
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_FALSE);
        // The sky's triangle winds counter-clockwise and would be culled as a back face.
        glDisable(GL_CULL_FACE);
        gl::Program& s = sky[skyMat->mainTexture ? 1 : 0];
        s.Use();
        s.Set("uInvViewProj", glm::inverse(viewProj));
        s.Set("uCameraPos", camPos);
        s.Set("uTop", gl::Rgb(skyMat->skyTop));
        s.Set("uHorizon", gl::Rgb(skyMat->skyHorizon));
        s.Set("uBottom", gl::Rgb(skyMat->skyBottom));
        s.Set("uTint", gl::Rgb(skyMat->color));
        s.Set("uTex", 0);
        s.Set("uSunDir", glm::normalize(toSun));
        s.Set("uSunColor", sun ? gl::Rgb(sun->color) * std::min(1.0f, sun->intensity) : Vec3(0));
        s.Set("uSunSize", sun ? skyMat->sunDiscSize : 0.0f);
        s.Set("uFog", RenderSettings::fog ? 1.0f : 0.0f);
        s.Set("uFogColor", gl::Rgb(RenderSettings::fogColor));
        // The white texture stands in for the gradient sky, which samples none.
        glBindTexture(GL_TEXTURE_2D, skyMat->mainTexture ? TextureFor(skyMat->mainTexture, false) : whiteTex);
        glBindVertexArray(emptyVao);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        ++drawCalls;
        glDepthFunc(GL_LESS);
    }

    // See-through surfaces, far to near.
    if (!transparentRuns.empty()) {
        glEnable(GL_BLEND);
        glDepthMask(GL_FALSE);
        // Forces Use again, but frameSet survives, so the frame's uniforms are not sent twice.
        current = -1;  // the sky's program was in use
        for (const Run& r : transparentRuns) {
            prepare(r);
            DrawRun(r);
        }
    }
    DrawParticles(camera, viewProj, counters);
    // Leaves depth writes on, which the next clear depends on, and unbinds the mesh's vertex array
    // so later buffer calls cannot alter it.
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glEnable(GL_CULL_FACE);
    glBindVertexArray(0);
}

}  // namespace engine
