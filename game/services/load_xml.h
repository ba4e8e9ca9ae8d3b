#pragma once
// The remote advertising document: downloaded each time the first scene starts, its settings and
// ad-network identifiers copied into the preference store as text. Nothing in the game reads them
// back; they let the publisher change the set-up without a new build.
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/coroutine.h"
#include "engine/core/object.h"

namespace game {

// One value of the document, in the order it is stored.
struct AdsDataValue {
    std::string key;      // preference key
    std::string logLine;  // written to the log before storing
    std::string value;
};

struct AdsDataReading {
    std::vector<AdsDataValue> values;  // every value to store, identifiers first
    std::string problem;               // why reading stopped early or found nothing; empty when complete
};

// Reads an "AdsData" document. Pure: callers store and log. A group element that lacks one of its
// children ends the reading there; the values before it are kept.
AdsDataReading ReadAdsData(std::string_view body);

class LoadXML final : public engine::Component {
    WW_COMPONENT(LoadXML)
public:
    void Start() override;

private:
    engine::Routine Load();
    void Store(const std::string& body, const std::string& url);
};

}  // namespace game
