#pragma once
// The automatic render scale: the 3D view's share of the window's pixels follows how long frames
// take. Lowered while frames miss their budget, raised again once they have room; judged over half
// a second of frames so a single slow frame (a level loading) changes nothing.
#include <algorithm>
#include <cmath>

namespace engine {

class AutoScale {
public:
    static constexpr float kMin = 0.5f, kMax = 1.0f;
    static constexpr float kWindowMs = 500.0f;

    float scale() const { return scale_; }

    void Add(float frameMs, float budgetMs) {
        sumMs_ += frameMs;
        ++frames_;
        if (sumMs_ < kWindowMs) return;
        const float mean = sumMs_ / float(frames_);
        sumMs_ = 0;
        frames_ = 0;
        if (mean > budgetMs * 1.05f) {
            // Pixels cost about the square of the scale: step straight to where the budget is met.
            const float wanted = scale_ * std::sqrt(budgetMs / mean);
            scale_ = std::max(kMin, std::floor(wanted * 20.0f) / 20.0f);
        } else if (mean < budgetMs * 0.75f) {
            scale_ = std::min(kMax, scale_ + 0.05f);
        }
    }

private:
    float scale_ = kMax;
    float sumMs_ = 0;
    int frames_ = 0;
};

}  // namespace engine
