/*
 * Turns an ad error code into a short static phrase for logs and messages; a value outside the
 * enum gives "unknown", so the result is never null.
 */
#include "engine/ads/ads.h"

namespace engine {

const char* AdErrorCodeName(AdErrorCode code) {
    switch (code) {
        case AdErrorCode::NotInitialized: return "not initialised";
        case AdErrorCode::UnitNotStarted: return "ad kind not started";
        case AdErrorCode::NoFill: return "no fill";
        case AdErrorCode::NotReady: return "not ready";
        case AdErrorCode::AnotherAdShowing: return "another ad is showing";
        case AdErrorCode::ShowFailed: return "show failed";
    }
    return "unknown";
}

}  // namespace engine
