#pragma once
// Tyre marks: one scene object holds every mark as a strip of quads in a single dynamic mesh,
// kept in a fixed-size ring buffer of sections; each wheel adds a section every physics step
// while its tyre slides sideways.
#include <vector>

#include "engine/core/engine.h"
#include "engine/physics/physics.h"

namespace game {

class Skidmarks final : public engine::Component {
    WW_COMPONENT(Skidmarks)
public:
    struct markSection {
        engine::Vec3 pos{0, 0, 0};  // lifted off the ground
        engine::Vec3 normal{0, 0, 0};
        engine::Vec4 tangent{0, 0, 0, 0};
        engine::Vec3 posl{0, 0, 0}, posr{0, 0, 0};
        float intensity = 0.0f;
        int lastIndex = 0;  // running number of the previous section of the mark, -1 for a first one
    };

    int maxMarks = 1024;
    float markWidth = 0.275f;
    float groundOffset = 0.02f;
    float minDistance = 0.1f;  // not read: sections are added every step
    int indexShift = 0;        // not read
    int numMarks = 0;          // sections ever added; section n lives in slot n % maxMarks
    std::vector<markSection> skidmarks;
    bool updated = false;
    bool skidmake = false;

    // Appends a section and returns its running number; -1 for a negative intensity.
    int AddSkidMark(engine::Vec3 pos, engine::Vec3 normal, float intensity, int lastIndex);
    // The quads the mesh holds (for tests and benchmarks).
    int QuadCount() const;
    // Rebuilds the mesh from the ring buffer now.
    void RebuildMesh();

    void Awake() override;
    void Start() override;
    void LateUpdate() override;

private:
    bool MakesQuad(const markSection& s) const;
};

class WheelSkidmarks final : public engine::Component {
    WW_COMPONENT(WheelSkidmarks)
public:
    engine::Ref<engine::GameObject> skidCaller;  // root of the car that owns the wheel
    float startSlipValue = 0.4f;
    engine::Ref<Skidmarks> skidmarks;
    int lastSkidmark = -1;
    engine::Ref<engine::WheelCollider> wheel_col;

    void Start() override;
    void FixedUpdate() override;
};

}  // namespace game
