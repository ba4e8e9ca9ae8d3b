#pragma once
// Accessors for the most used progress values. Stateless: every call reads or writes the
// preference store at once; a refused write raises engine::PrefsError to the caller.
#include <string>

namespace game {

class Constants {
public:
    static bool isSoundOn();  // "sound" == 0 (absent reads as on)
    static bool isMusicOn();  // "music" == 0 (absent reads as on)
    static void setSound(int val);
    static void setMusic(int val);

    static int GetTotalCash();
    static void SetTotalCash(int newVal);           // adds newVal to the balance
    static void ConsumeTotalCash(int consumeCash);  // subtracts, never below 0

    static int GetTotalScore();
    static void SetTotalScore(int newVal);  // adds newVal to the score

    static std::string GetVehicleControl();  // "tilt" when absent
    static void SetVehicleControl(const std::string& newVal);
};

}  // namespace game
