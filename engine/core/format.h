#pragma once
// Text formatting for every layer ("{}" fields); the formatting library stays behind this header.
#include <fmt/format.h>

#include <string>
#include <utility>

namespace engine {

template <class... A>
std::string Format(fmt::format_string<A...> f, A&&... a) {
    return fmt::format(f, std::forward<A>(a)...);
}

}  // namespace engine
