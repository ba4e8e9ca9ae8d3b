/*
 * Holds the GLSL for the lit, depth, sky, particle and interface programs as string constants.
 * Uniforms are found by name from the drawing code, so a renamed one must change in both places.
 * The lit and depth vertex shaders agree on position at slot 0 and the instance matrix at slots 4
 * to 7, which lets both draw from the same vertex arrays and instance buffer. Lit surfaces and
 * particles read fog in the same packed form: start, one over the span, and an on switch.
 */
#pragma once
// Shader sources (internal to engine/render). Bodies only: the version line is prepended.
namespace engine::shaders {

// The lit program is built in variants (defines put before the body): software rasterizers run
// both sides of every branch, so a part a surface does not need must be left out at compile time
// to cost nothing. SUN_SHADOW: the sun's shadow map is looked up; LOCAL_LIGHTS: the loop over
// point and spot lights; UNLIT: no lighting at all (unlit materials).
inline constexpr const char* kLitVariantDefines[5] = {"", "#define SUN_SHADOW\n", "#define LOCAL_LIGHTS\n",
                                                     "#define SUN_SHADOW\n#define LOCAL_LIGHTS\n", "#define UNLIT\n"};

// Dividing the normal by each axis's squared scale and then applying the model leaves one over the
// scale. With scale (2, 1, 1), a normal along (1, 1, 0) becomes (0.25, 1, 0) and then (0.5, 1, 0),
// still at right angles to the stretched surface. The 1e-8 floor guards an axis scaled to nothing,
// and a zero normal falls back to straight up, so no NaN reaches the lighting. Only the shadow
// lookup is shifted along the normal; the drawn position is not.
inline constexpr const char* kLitVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUV;
layout(location = 3) in vec4 aColor;
layout(location = 4) in vec4 aModel0;
layout(location = 5) in vec4 aModel1;
layout(location = 6) in vec4 aModel2;
layout(location = 7) in vec4 aModel3;
uniform mat4 uViewProj;
uniform mat4 uShadowMatrix;
uniform vec4 uUVTransform;
uniform float uShadowNormalOffset;
out vec3 vWorld;
out vec3 vNormal;
out vec2 vUV;
out vec4 vColor;
#ifdef SUN_SHADOW
out vec4 vShadow;
#endif
void main() {
    mat4 model = mat4(aModel0, aModel1, aModel2, aModel3);
    vec4 world = model * vec4(aPos, 1.0);
    // Inverse-transpose for rotation and (non-uniform) scale without shear.
    vec3 s2 = vec3(dot(model[0].xyz, model[0].xyz), dot(model[1].xyz, model[1].xyz), dot(model[2].xyz, model[2].xyz));
    vec3 n = mat3(model) * (aNormal / max(s2, vec3(1e-8)));
    float len = length(n);
    vNormal = len > 0.0 ? n / len : vec3(0.0, 1.0, 0.0);
    vWorld = world.xyz;
    vUV = aUV * uUVTransform.xy + uUVTransform.zw;
    vColor = aColor;
#ifdef SUN_SHADOW
    vShadow = uShadowMatrix * vec4(world.xyz + vNormal * uShadowNormalOffset, 1.0);
#endif
    gl_Position = uViewProj * world;
}
)";

inline constexpr const char* kLitFragment = R"(
precision highp float;
precision highp sampler2DShadow;
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUV;
in vec4 vColor;
uniform vec4 uColor;
uniform vec3 uEmission;
uniform sampler2D uTex;
uniform float uVertexColor;
uniform float uSmooth;
uniform float uDoubleSided;
uniform vec3 uCameraPos;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
uniform vec3 uAmbientSky;
uniform vec3 uAmbientGround;
uniform vec4 uFog;
uniform vec3 uFogColor;
out vec4 fragColor;

#ifdef SUN_SHADOW
in vec4 vShadow;
uniform sampler2DShadow uShadowMap;
uniform float uShadowStrength;
uniform vec2 uShadowTexel;
float SunVisibility() {
    vec3 p = vShadow.xyz / vShadow.w;
    if (p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0 || p.z >= 1.0) return 1.0;
    float z = p.z - 0.0008;
    float s = texture(uShadowMap, vec3(p.xy + vec2(-0.75, -0.75) * uShadowTexel, z));
    s += texture(uShadowMap, vec3(p.xy + vec2(0.75, -0.75) * uShadowTexel, z));
    s += texture(uShadowMap, vec3(p.xy + vec2(-0.75, 0.75) * uShadowTexel, z));
    s += texture(uShadowMap, vec3(p.xy + vec2(0.75, 0.75) * uShadowTexel, z));
    return s * 0.25;
}
#endif
#ifdef LOCAL_LIGHTS
uniform int uLightCount;
uniform vec4 uLightPos[16];
uniform vec4 uLightColor[16];
uniform vec4 uLightDir[16];
#endif

void main() {
    vec4 base = uColor * texture(uTex, vUV);
    base *= mix(vec4(1.0), vColor, uVertexColor);
    vec3 rgb = base.rgb;
#ifndef UNLIT
    {
        vec3 n = normalize(vNormal);
        if (uDoubleSided > 0.5 && !gl_FrontFacing) n = -n;
        vec3 v = normalize(uCameraPos - vWorld);
        vec3 light = mix(uAmbientGround, uAmbientSky, n.y * 0.5 + 0.5);
        float ndl = max(dot(n, uSunDir), 0.0);
        float vis = 1.0;
#ifdef SUN_SHADOW
        if (uShadowStrength > 0.0 && ndl > 0.0) vis = 1.0 - uShadowStrength * (1.0 - SunVisibility());
#endif
        light += uSunColor * ndl * vis;
        vec3 h = normalize(uSunDir + v);
        // A matte surface (uSmooth 0) has no glint at all: skip the power.
        float glint = ndl > 0.0 && uSmooth > 0.0 ? pow(max(dot(n, h), 0.0), mix(8.0, 96.0, uSmooth)) * uSmooth * 0.5 : 0.0;
        vec3 specular = uSunColor * glint * vis;
#ifdef LOCAL_LIGHTS
        for (int i = 0; i < uLightCount; ++i) {
            vec3 d = uLightPos[i].xyz - vWorld;
            float dist = length(d);
            float range = uLightPos[i].w;
            if (dist >= range) continue;
            vec3 l = d / max(dist, 1e-4);
            float x = dist / range;
            float window = clamp(1.0 - x * x * x * x, 0.0, 1.0);
            float att = window * window / (1.0 + dist * dist);
            if (uLightDir[i].w > -1.5) {
                float c = dot(-l, uLightDir[i].xyz);
                att *= smoothstep(uLightDir[i].w, mix(uLightDir[i].w, 1.0, 0.25), c);
            }
            light += uLightColor[i].rgb * max(dot(n, l), 0.0) * att;
        }
#endif
        rgb = rgb * light + specular;
    }
#endif
    rgb += uEmission;
    float dist = length(uCameraPos - vWorld);
    float f = clamp((dist - uFog.x) * uFog.y, 0.0, 1.0) * uFog.z;
    fragColor = vec4(mix(rgb, uFogColor, f), base.a);
}
)";

// Transforms positions exactly as the lit shader does, with the sun's matrix expected in
// uViewProj. Only slots 0 and 4 to 7 are read, so the mesh's other attributes are ignored.
inline constexpr const char* kDepthVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 4) in vec4 aModel0;
layout(location = 5) in vec4 aModel1;
layout(location = 6) in vec4 aModel2;
layout(location = 7) in vec4 aModel3;
uniform mat4 uViewProj;
void main() {
    gl_Position = uViewProj * (mat4(aModel0, aModel1, aModel2, aModel3) * vec4(aPos, 1.0));
}
)";

// Empty because only the rasterizer's depth is wanted. No texture or colour is read, so a caster's
// shadow is its full geometry and casters of different materials can share a draw.
inline constexpr const char* kDepthFragment = R"(
precision highp float;
void main() {}
)";

// Needs no vertex buffer: indices 0, 1 and 2 give (-1, -1), (3, -1) and (-1, 3), one triangle that
// covers the whole screen without a diagonal seam. Setting z and w both to 1 puts it at the far
// plane, which requires a less-or-equal depth test. The direction is left unnormalized so that it
// interpolates correctly; the fragment shader normalizes it.
inline constexpr const char* kSkyVertex = R"(
uniform mat4 uInvViewProj;
uniform vec3 uCameraPos;
out vec3 vDir;
void main() {
    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    vec4 w = uInvViewProj * vec4(p, 1.0, 1.0);
    vDir = w.xyz / w.w - uCameraPos;
    gl_Position = vec4(p, 1.0, 1.0);
}
)";

// SKY_PICTURE: the sky is a picture wrapped around the view, not the three-colour gradient.
inline constexpr const char* kSkyFragment = R"(
precision highp float;
in vec3 vDir;
uniform vec3 uTop;
uniform vec3 uHorizon;
uniform vec3 uBottom;
uniform vec3 uTint;
uniform sampler2D uTex;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
uniform float uSunSize;
uniform float uFog;
uniform vec3 uFogColor;
out vec4 fragColor;
void main() {
    vec3 d = normalize(vDir);
    float h = clamp(d.y, -1.0, 1.0);
#ifdef SKY_PICTURE
    vec2 uv = vec2(atan(d.x, d.z) / 6.2831853 + 0.5, asin(h) / 3.14159265 + 0.5);
    vec3 c = textureLod(uTex, uv, 0.0).rgb * uTint;
#else
    vec3 c = h >= 0.0 ? mix(uHorizon, uTop, pow(h, 0.6)) : mix(uHorizon, uBottom, pow(-h, 0.4));
#endif
    if (uSunSize > 0.0) {
        float sd = dot(d, uSunDir);
        float disc = smoothstep(cos(uSunSize), cos(uSunSize * 0.85), sd);
        float glow = pow(max(sd, 0.0), 48.0) * 0.3;
        c += uSunColor * (disc + glow);
    }
    c = mix(c, uFogColor, uFog * (1.0 - smoothstep(0.0, 0.3, abs(h))));
    fragColor = vec4(c, 1.0);
}
)";

// Vertices arrive already in world space, so there is no model matrix and the position serves
// directly for the fog distance.
inline constexpr const char* kParticleVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUV;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProj;
out vec2 vUV;
out vec4 vColor;
out vec3 vWorld;
void main() {
    vUV = aUV;
    vColor = aColor;
    vWorld = aPos;
    gl_Position = uViewProj * vec4(aPos, 1.0);
}
)";

// Fog also thins the particle, down to half its alpha: at fog 0.5 alpha is multiplied by 0.75.
// Alpha does not reach zero, so distant particles still show as fog-coloured shapes.
inline constexpr const char* kParticleFragment = R"(
precision highp float;
in vec2 vUV;
in vec4 vColor;
in vec3 vWorld;
uniform sampler2D uTex;
uniform vec3 uCameraPos;
uniform vec4 uFog;
uniform vec3 uFogColor;
out vec4 fragColor;
void main() {
    vec4 c = texture(uTex, vUV) * vColor;
    float f = clamp((length(uCameraPos - vWorld) - uFog.x) * uFog.y, 0.0, 1.0) * uFog.z;
    fragColor = vec4(mix(c.rgb, uFogColor, f), c.a * (1.0 - f * 0.5));
}
)";

// Positions share the units of uScreen, with the origin at the bottom left: on a screen 800 wide,
// x 200 becomes 200 / 800 * 2 - 1 = -0.5. Depth is fixed at 0, so overlap is decided by drawing
// order.
inline constexpr const char* kUiVertex = R"(
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUV;
layout(location = 2) in vec4 aColor;
layout(location = 3) in float aMode;
uniform vec2 uScreen;
out vec2 vUV;
out vec4 vColor;
out float vMode;
void main() {
    vUV = aUV;
    vColor = aColor;
    vMode = aMode;
    gl_Position = vec4(aPos / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Pictures, or with TEXT glyphs: the interface is drawn in runs of one or the other.
inline constexpr const char* kUiFragment = R"(
precision highp float;
in vec2 vUV;
in vec4 vColor;
uniform sampler2D uTex;
uniform sampler2D uFont;
out vec4 fragColor;
void main() {
#ifdef TEXT
    // The atlas holds distance fields; 0.5 is the glyph's edge.
    float d = texture(uFont, vUV).r;
    float w = max(fwidth(d) * 0.75, 0.004);
    fragColor = vec4(vColor.rgb, vColor.a * smoothstep(0.5 - w, 0.5 + w, d));
#else
    fragColor = texture(uTex, vUV) * vColor;
#endif
}
)";

}  // namespace engine::shaders
