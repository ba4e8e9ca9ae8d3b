#pragma once
// Billboard particles simulated on the CPU: smoke, dust, water spray, coins, boost flames.
// Only a running renderer simulates them (headless runs keep the fields and skip the work).
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/render/material.h"

namespace engine {

enum class ParticleShape { Cone, Sphere };
enum class ParticleBlend { Alpha, Additive };

class ParticleSystem final : public Component {
    WW_COMPONENT(ParticleSystem)
public:
    static constexpr int kHardLimit = 4096;  // per system, whatever maxParticles says

    struct Particle {
        Vec3 position{0, 0, 0};
        Vec3 velocity{0, 0, 0};
        Color color = Color::White();
        float size = 1.0f;
        float age = 0.0f;
        float lifetime = 1.0f;
        float rotation = 0.0f;  // degrees, billboard roll
        float spin = 0.0f;      // degrees per second
    };

    // Emission.
    bool playOnAwake = true;
    bool loop = true;
    float duration = 5.0f;       // seconds of one emission cycle when not looping
    bool enableEmission = true;
    float emissionRate = 10.0f;  // particles per second
    int maxParticles = 1000;

    // Each new particle.
    Color startColor = Color::White();
    float startSize = 1.0f;
    float startSpeed = 5.0f;
    float startLifetime = 5.0f;
    float startRotationRange = 0.0f;  // random roll in ±range degrees
    float startSpinRange = 0.0f;      // random spin in ±range degrees per second
    float sizeJitter = 0.0f;          // size × (1 ± jitter)

    // Over each particle's life.
    float gravityModifier = 0.0f;      // × 9.81 m/s² downwards
    float drag = 0.0f;                 // speed lost per second, as a fraction
    float endSizeMultiplier = 1.0f;    // size grows (or shrinks) to start × this at the end
    float endAlpha = 0.0f;             // alpha fades to start × this at the end

    // Emitter shape, in the object's frame: a cone opening along +Z, or a sphere.
    ParticleShape shape = ParticleShape::Cone;
    float shapeAngle = 25.0f;  // half-angle of the cone, degrees
    float shapeRadius = 0.2f;  // emitting disc (cone) or ball (sphere) radius
    bool worldSpace = true;    // particles stay where they were emitted when the object moves

    // Look.
    std::string sprite = "SoftDot";  // a named picture of the sprite atlas
    ParticleBlend blend = ParticleBlend::Alpha;

    ParticleSystem() = default;
    ParticleSystem(const ParticleSystem& o);  // copies settings, starts with no particles

    void Play();
    void Stop(bool clear = false);  // no more emission; live particles finish unless cleared
    void Pause() { paused_ = true; }
    void Clear() { particles_.clear(); }
    void Emit(int count);
    bool isPlaying() const { return playing_ && !paused_; }
    bool isStopped() const { return !playing_; }
    bool isEmitting() const { return isPlaying() && enableEmission; }
    int particleCount() const { return int(particles_.size()); }
    const std::vector<Particle>& particles() const { return particles_; }
    float playTime() const { return time_; }

    // Advances emission and every particle by `dt` seconds (the renderer calls it each frame).
    void Simulate(float dt);

    void Awake() override;
    void OnEnable() override;

private:
    void EmitOne(const Mat4& world);
    void Step(float dt);
    float Random01();

    std::vector<Particle> particles_;
    bool playing_ = false;
    bool paused_ = false;
    bool awoken_ = false;
    float time_ = 0.0f;
    float emitCarry_ = 0.0f;
    uint32_t rng_ = 0x9e3779b9u;  // own stream: particles never disturb the game's random numbers
};

}  // namespace engine
