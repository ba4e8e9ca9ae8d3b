#pragma once
// Pictures of the two bonuses, painted at start-up: the gift box on the bonus buttons, the four
// prize pictures of the lucky draw (picture k - 1 stands for prize k), and the pointing hand.
namespace content {

inline constexpr char kGiftPicture[] = "bonus_gift";
inline constexpr char kHandPicture[] = "bonus_hand";
inline constexpr const char* kPrizePictures[] = {"prize_coins", "prize_stack", "prize_chest", "prize_bars"};

// Registers every picture above (once per process; later calls do nothing).
void PaintBonusPictures();

}  // namespace content
