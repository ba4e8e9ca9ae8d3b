#pragma once
// World convention: Y up, +Z forward, +X right; positive yaw turns forward toward right.
// Angles handed to the game are in degrees.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/quaternion.hpp>

namespace engine {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;

struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}
    static constexpr Color White() { return {1, 1, 1, 1}; }
    static constexpr Color Black() { return {0, 0, 0, 1}; }
    static constexpr Color Red() { return {1, 0, 0, 1}; }
    static constexpr Color Green() { return {0, 1, 0, 1}; }
    static constexpr Color Yellow() { return {1, 0.92f, 0.016f, 1}; }
    static constexpr Color Clear() { return {0, 0, 0, 0}; }
    bool operator==(const Color&) const = default;
};

constexpr float kDeg2Rad = 0.017453292519943295f;
constexpr float kRad2Deg = 57.29577951308232f;

inline Vec3 Forward() { return {0, 0, 1}; }
inline Vec3 Up() { return {0, 1, 0}; }
inline Vec3 Right() { return {1, 0, 0}; }

// Rotation from Euler angles in degrees, applied roll (Z), then pitch (X), then yaw (Y).
Quat EulerToQuat(const Vec3& degrees);
// Inverse of EulerToQuat; each angle in [0, 360).
Vec3 QuatToEuler(const Quat& q);
Quat AngleAxis(float degrees, const Vec3& axis);
Quat LookRotation(const Vec3& forward, const Vec3& up = {0, 1, 0});

float Clamp(float v, float lo, float hi);
float Clamp01(float v);
float Lerp(float a, float b, float t);
float LerpAngle(float a, float b, float t);
float MoveTowards(float current, float target, float maxDelta);
// Shortest signed difference from `current` to `target`, in degrees, in (-180, 180].
float DeltaAngle(float current, float target);
float Repeat(float t, float length);
float PingPong(float t, float length);
float InverseLerp(float a, float b, float v);
// Critically damped smoothing toward `target`; `velocity` carries state between calls.
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float deltaTime,
                 float maxSpeed = 1e30f);
float SmoothDampAngle(float current, float target, float& velocity, float smoothTime, float deltaTime,
                      float maxSpeed = 1e30f);
Vec3 Lerp(const Vec3& a, const Vec3& b, float t);
Vec3 MoveTowards(const Vec3& current, const Vec3& target, float maxDistance);
Quat Slerp(const Quat& a, const Quat& b, float t);
Color Lerp(const Color& a, const Color& b, float t);

}  // namespace engine
