#pragma once
// Shared by the fuzz targets: quiet logs, and the input as text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/core/log.h"

namespace fuzz {

inline std::string_view Text(const uint8_t* data, size_t size) {
    static const bool quiet = (engine::log::SetEcho(false), true);  // the log is not under test
    (void)quiet;
    return {reinterpret_cast<const char*>(data), size};
}

}  // namespace fuzz
