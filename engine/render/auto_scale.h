#pragma once
// The automatic render scale: the 3D view's share of the window's pixels follows how long frames
// take. Lowered while frames miss their budget, raised again once they have room; judged on the
// median frame of each half second, so a single slow frame (a level loading) changes nothing.
#include <algorithm>
#include <cmath>
#include <vector>

namespace engine {

class AutoScale {
public:
    static constexpr float kMin = 0.5f, kMax = 1.0f;
    static constexpr float kWindowMs = 500.0f;

    float scale() const { return scale_; }

    void Add(float frameMs, float budgetMs) {
        window_.push_back(frameMs);
        sumMs_ += frameMs;
        if (sumMs_ < kWindowMs) return;
        auto mid = window_.begin() + std::ptrdiff_t(window_.size() / 2);
        std::nth_element(window_.begin(), mid, window_.end());
        const float median = *mid;
        window_.clear();
        sumMs_ = 0;
        if (median > budgetMs * 1.05f) {
            // Pixels cost about the square of the scale: step straight to where the budget is met.
            const float wanted = scale_ * std::sqrt(budgetMs / median);
            scale_ = std::max(kMin, std::floor(wanted * 20.0f) / 20.0f);
        } else if (median < budgetMs * 0.75f) {
            scale_ = std::min(kMax, scale_ + 0.05f);
        }
    }

private:
    float scale_ = kMax;
    float sumMs_ = 0;
    std::vector<float> window_;
};

}  // namespace engine
