/*
 * Spawns particles and moves them on the CPU. Simulate first moves the live particles through
 * Step, then, while the system is playing, advances the cycle clock and turns the emission rate
 * into whole births through Emit and EmitOne. Play, Stop and Pause only set the flags that
 * Simulate reads. Awake must seed the random stream before the first automatic Play, and g_seed is
 * shared by all systems so that each gets a stream of its own.
 */
#include "engine/render/particles.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
uint32_t g_seed = 0x2545f491u;
}

// Particles, play flags, clock and random state keep their header defaults, so a copy of a running
// system is stopped until Awake or Play starts it.
ParticleSystem::ParticleSystem(const ParticleSystem& o)
    : Component(o),
      playOnAwake(o.playOnAwake), loop(o.loop), duration(o.duration), enableEmission(o.enableEmission),
      emissionRate(o.emissionRate), maxParticles(o.maxParticles), startColor(o.startColor),
      startSize(o.startSize), startSpeed(o.startSpeed), startLifetime(o.startLifetime),
      startRotationRange(o.startRotationRange), startSpinRange(o.startSpinRange), sizeJitter(o.sizeJitter),
      gravityModifier(o.gravityModifier), drag(o.drag), endSizeMultiplier(o.endSizeMultiplier),
      endAlpha(o.endAlpha), shape(o.shape), shapeAngle(o.shapeAngle), shapeRadius(o.shapeRadius),
      worldSpace(o.worldSpace), sprite(o.sprite), blend(o.blend) {}

void ParticleSystem::Awake() {
    g_seed = g_seed * 1664525u + 1013904223u;
    // Xorshift can never leave zero, so the lowest bit is forced on.
    rng_ = g_seed | 1u;
    awoken_ = true;
    if (playOnAwake) Play();
}

void ParticleSystem::OnEnable() {
    // Before Awake the stream is not seeded yet, so the start is left to Awake. Later this
    // restarts a stopped system; a paused one still counts as playing and stays paused.
    if (awoken_ && playOnAwake && !playing_) Play();
}

void ParticleSystem::Play() {
    // Resuming from a pause keeps the clock and the carried fraction; only a start from stopped
    // resets them.
    if (!playing_) {
        time_ = 0.0f;
        emitCarry_ = 0.0f;
    }
    playing_ = true;
    paused_ = false;
}

void ParticleSystem::Stop(bool clear) {
    playing_ = false;
    paused_ = false;
    if (clear) particles_.clear();
}

float ParticleSystem::Random01() {
    // xorshift32
    rng_ ^= rng_ << 13;
    rng_ ^= rng_ >> 17;
    rng_ ^= rng_ << 5;
    // The top 24 bits fit a float exactly, so the result runs from 0 up to but not including 1.
    return float(rng_ >> 8) * (1.0f / 16777216.0f);
}

void ParticleSystem::EmitOne(const Mat4& world) {
    int cap = std::clamp(maxParticles, 0, kHardLimit);
    if (int(particles_.size()) >= cap) return;
    Particle p;
    Vec3 localPos(0), localDir(0, 0, 1);
    if (shape == ParticleShape::Sphere) {
        // Uniform direction; position inside the ball.
        float z = Random01() * 2.0f - 1.0f;
        float a = Random01() * 6.2831853f;
        float r = std::sqrt(std::max(0.0f, 1.0f - z * z));
        localDir = Vec3(r * std::cos(a), r * std::sin(a), z);
        // Volume grows with the cube of the radius; without the cube root the particles would
        // crowd the centre. A draw of 0.125 lands at half the radius.
        localPos = localDir * shapeRadius * std::cbrt(Random01());
    } else {
        float a = Random01() * 6.2831853f;
        // The square root does the same for the disc's area: a draw of 0.25 lands at half the
        // radius.
        float d = std::sqrt(Random01());
        Vec3 onDisc(std::cos(a) * d, std::sin(a) * d, 0);
        localPos = onDisc * shapeRadius;
        // At the rim the direction leans by the full shapeAngle, at the centre by nothing. The
        // clamp to 89 keeps the tangent finite.
        float spread = std::tan(Clamp(shapeAngle, 0.0f, 89.0f) * kDeg2Rad);
        localDir = glm::normalize(Vec3(onDisc.x * spread, onDisc.y * spread, 1.0f));
    }
    if (worldSpace) {
        p.position = Vec3(world * Vec4(localPos, 1.0f));
        // Normalized after the matrix, so the object's scale does not change the speed.
        p.velocity = glm::normalize(glm::mat3(world) * localDir) * startSpeed;
    } else {
        p.position = localPos;
        p.velocity = localDir * startSpeed;
    }
    p.color = startColor;
    p.size = startSize * (1.0f + sizeJitter * (Random01() * 2.0f - 1.0f));
    p.lifetime = std::max(0.01f, startLifetime);
    p.rotation = startRotationRange * (Random01() * 2.0f - 1.0f);
    p.spin = startSpinRange * (Random01() * 2.0f - 1.0f);
    particles_.push_back(p);
}

void ParticleSystem::Emit(int count) {
    if (count <= 0) return;
    Mat4 world = transform().LocalToWorldMatrix();
    for (int i = 0; i < count; ++i) EmitOne(world);
}

void ParticleSystem::Step(float dt) {
    Vec3 g(0, -9.81f * gravityModifier, 0);
    // With drag 2 and a step of 0.05 s, 0.9 of the speed is kept. The floor at 0 stops a particle
    // under heavy drag instead of reversing it.
    float keep = drag > 0 ? std::max(0.0f, 1.0f - drag * dt) : 1.0f;
    for (Particle& p : particles_) {
        p.age += dt;
        p.velocity = (p.velocity + g * dt) * keep;
        p.position += p.velocity * dt;
        p.rotation += p.spin * dt;
    }
    std::erase_if(particles_, [](const Particle& p) { return p.age >= p.lifetime; });
}

void ParticleSystem::Simulate(float dt) {
    // Written as a negation so that a NaN dt is rejected too.
    if (paused_ || !(dt > 0.0f)) return;
    dt = std::min(dt, 1.0f);  // a long stall is not replayed in full
    // Long frames move in short steps so gravity and drag stay close to the real curve.
    int steps = int(std::ceil(dt / 0.05f));
    for (int i = 0; i < steps; ++i) Step(dt / float(steps));
    // Live particles have already moved above, so a stopped system lets them finish and only skips
    // the births.
    if (!playing_) return;
    time_ += dt;
    if (!loop && time_ > duration) {
        playing_ = false;
        return;
    }
    if (!enableEmission || !(emissionRate > 0.0f)) {
        emitCarry_ = 0.0f;
        return;
    }
    // The fraction carries over: at 10 per second and 0.016 s frames it grows by 0.16, so the
    // seventh frame reaches 1.12, emits one and keeps 0.12.
    emitCarry_ += emissionRate * dt;
    int n = int(emitCarry_);
    emitCarry_ -= float(n);
    if (n <= 0) return;
    n = std::min(n, kHardLimit);
    size_t before = particles_.size();
    Emit(n);
    // Spread this frame's births over the frame, so a fast emitter makes a stream, not clumps.
    for (size_t i = before; i < particles_.size(); ++i) {
        Particle& p = particles_[i];
        // Four births in a 0.04 s frame get ages 0.035, 0.025, 0.015 and 0.005. EmitOne only
        // appends, so the indices from `before` on are exactly the new ones, even when the cap let
        // fewer than n through.
        float t = dt * (float(particles_.size() - i) - 0.5f) / float(n);
        p.age = t;
        p.position += p.velocity * t;
    }
}

}  // namespace engine
