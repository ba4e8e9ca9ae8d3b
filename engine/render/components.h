#pragma once
// What the scene places on objects to be seen: cameras and their sky, lights, meshes and the
// materials they are drawn with. These keep their fields with or without a renderer (headless
// runs and tests read and write them the same way).
#include <memory>
#include <vector>

#include "engine/core/engine.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"

namespace engine {

struct Ray {
    Vec3 origin{0, 0, 0};
    Vec3 direction{0, 0, 1};
    Vec3 GetPoint(float distance) const { return origin + direction * distance; }
};

enum class CameraClearFlags { Skybox, SolidColor };

// A view into the scene. Of the enabled cameras on active objects the one with the highest
// depth draws; hiding its object hands the screen to the next one (or to a plain clear).
class Camera final : public Component {
    WW_COMPONENT(Camera)
public:
    float fieldOfView = 60.0f;  // vertical, degrees
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.0f;
    float depth = 0.0f;
    CameraClearFlags clearFlags = CameraClearFlags::Skybox;
    Color backgroundColor{0.19f, 0.30f, 0.47f, 1};

    // The camera that draws now (null when none is active).
    static Camera* main();

    // Matrices for OpenGL: the view flips the world's +Z forward into -Z, and the projection
    // maps depth to -1..1.
    Mat4 ViewMatrix() const;
    Mat4 ProjectionMatrix(float aspect) const;
    // `screen` is the window size; screen points are pixels with the origin at the top-left
    // corner (as pointer positions are). z of the result is the distance in front of the camera
    // (negative behind it).
    Vec3 WorldToScreenPoint(const Vec3& world, Vec2 screen) const;
    Ray ScreenPointToRay(Vec2 point, Vec2 screen) const;
};

// The sky a camera clears to. Without one (or without a sky material) the scene's default sky
// gradient shows.
class Skybox final : public Component {
    WW_COMPONENT(Skybox)
public:
    MaterialPtr material;
};

enum class LightType { Directional, Point, Spot };
enum class LightShadows { None, Hard, Soft };

// The sun (directional: only the brightest enabled one is used) or a small local lamp (brake,
// reverse, police lights). Switching a light off is SetEnabled(false); an intensity of 0 also
// hides it. At most kMaxLocalLights local lights are used per frame, nearest to the camera first.
class Light final : public Component {
    WW_COMPONENT(Light)
public:
    static constexpr int kMaxLocalLights = 16;
    LightType type = LightType::Point;
    Color color = Color::White();
    float intensity = 1.0f;
    float range = 10.0f;     // local lights reach zero at this distance
    float spotAngle = 30.0f; // full cone angle, degrees
    LightShadows shadows = LightShadows::None;  // only the sun casts shadows

    bool lit() const { return isActiveAndEnabled() && intensity > 0.0f; }
};

// Scene-wide look: ambient light, distance fog, shadows. Process state; the level set-up writes it.
struct RenderSettings {
    static inline Color ambientSky{0.55f, 0.6f, 0.7f, 1};     // light from above on unlit sides
    static inline Color ambientGround{0.3f, 0.28f, 0.25f, 1}; // light from below
    static inline float ambientIntensity = 0.8f;
    static inline bool fog = false;
    static inline Color fogColor{0.7f, 0.78f, 0.86f, 1};
    static inline float fogStartDistance = 60.0f;  // linear fog between start and end
    static inline float fogEndDistance = 300.0f;
    static inline float shadowDistance = 60.0f;  // shadows are drawn this far from the camera
    static inline float shadowStrength = 0.7f;
    // Sky of cameras without a Skybox component.
    static inline MaterialPtr skybox;
    static void Reset();
};

// The mesh an object shows. `sharedMesh` may be shared by many objects; `mesh()` gives this
// object its own copy the first time it is asked for (edits then touch only this object).
class MeshFilter final : public Component {
    WW_COMPONENT(MeshFilter)
public:
    MeshPtr sharedMesh;

    MeshFilter() = default;
    MeshFilter(const MeshFilter& o) : Component(o), sharedMesh(o.sharedMesh) {}  // the copy shares, then copies on demand

    // This object's own mesh (a copy of sharedMesh made on first use; an empty mesh when none).
    MeshPtr mesh();
    // Hands this object a mesh of its own (no copy is made of it later).
    void SetMesh(MeshPtr m);
    bool hasOwnMesh() const { return sharedMesh && sharedMesh == own_; }

private:
    MeshPtr own_;
};

// Draws the MeshFilter of its object. Submesh i uses material i (the last one when there are
// fewer materials than submeshes).
class MeshRenderer final : public Component {
    WW_COMPONENT(MeshRenderer)
public:
    std::vector<MaterialPtr> sharedMaterials;
    bool castShadows = true;
    bool receiveShadows = true;

    MeshRenderer() = default;
    MeshRenderer(const MeshRenderer& o)
        : Component(o), sharedMaterials(o.sharedMaterials), castShadows(o.castShadows), receiveShadows(o.receiveShadows) {}

    MaterialPtr sharedMaterial() const { return sharedMaterials.empty() ? nullptr : sharedMaterials[0]; }
    void SetSharedMaterial(MaterialPtr m);
    // This renderer's own copy of material 0 (made on first use; edits touch only this object).
    MaterialPtr material();
    void SetMaterial(MaterialPtr m);  // becomes this renderer's own material 0
    std::vector<MaterialPtr> materials();  // own copies of every material
    void SetMaterials(std::vector<MaterialPtr> m);

    // World-space box around the drawn mesh (empty at the object's position without a mesh).
    Bounds bounds() const;

private:
    std::vector<MaterialPtr> own_;  // own_[i] == sharedMaterials[i] when slot i is this renderer's own
};

}  // namespace engine
