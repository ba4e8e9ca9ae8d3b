#pragma once
// View volumes for culling: the six clip planes of a view-projection matrix (internal to engine/render).
#include <algorithm>

#include "engine/core/math.h"
#include "engine/render/components.h"

namespace engine {

struct Frustum {
    Vec4 planes[6];
    explicit Frustum(const Mat4& m) {
        // Rows of the matrix combine into the six clip planes.
        auto row = [&](int r) { return Vec4(m[0][r], m[1][r], m[2][r], m[3][r]); };
        Vec4 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
        planes[0] = r3 + r0;
        planes[1] = r3 - r0;
        planes[2] = r3 + r1;
        planes[3] = r3 - r1;
        planes[4] = r3 + r2;
        planes[5] = r3 - r2;
        for (Vec4& p : planes) p /= std::max(1e-12f, glm::length(Vec3(p)));
    }
    bool Visible(const Bounds& b) const {
        for (const Vec4& p : planes) {
            Vec3 n(p);
            float r = glm::dot(glm::abs(n), b.extents);
            if (glm::dot(n, b.center) + p.w < -r) return false;
        }
        return true;
    }
    bool Visible(const Vec3& c, float radius) const {
        for (const Vec4& p : planes)
            if (glm::dot(Vec3(p), c) + p.w < -radius) return false;
        return true;
    }
};

}  // namespace engine
