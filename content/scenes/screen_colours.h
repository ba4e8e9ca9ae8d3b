/*
 * Holds compile-time RGBA constants with channels from 0 to 1; being inline, each is one object
 * program-wide however many files include it.
 */
#pragma once
// The colours the popups and result panels share, so each is written once.
#include "engine/core/math.h"

namespace content::colours {

inline constexpr engine::Color kWindow{0.15f, 0.18f, 0.23f, 1};
inline constexpr engine::Color kCard{0.07f, 0.09f, 0.12f, 0.95f};
inline constexpr engine::Color kRow{0.16f, 0.19f, 0.24f, 0.95f};
// Blended normally, black at 0.62 alpha keeps 38% of what lies beneath, so a 0.5 grey shows as
// 0.19.
inline constexpr engine::Color kShade{0.0f, 0.0f, 0.0f, 0.62f};
inline constexpr engine::Color kAmber{0.95f, 0.72f, 0.18f, 1};
inline constexpr engine::Color kGold{1.0f, 0.83f, 0.2f, 1};
inline constexpr engine::Color kGreen{0.22f, 0.70f, 0.36f, 1};
inline constexpr engine::Color kOrange{1.0f, 0.56f, 0.12f, 1};
inline constexpr engine::Color kRed{0.86f, 0.26f, 0.22f, 1};
inline constexpr engine::Color kSteel{0.34f, 0.38f, 0.44f, 1};
inline constexpr engine::Color kDim{0.72f, 0.75f, 0.80f, 1};

}  // namespace content::colours
