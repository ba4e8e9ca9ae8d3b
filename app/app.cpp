#include "app/app.h"

#include "engine/core/engine.h"

namespace wrenchway {
int RunApp(int, char**) {
    engine::Engine e;
    for (int i = 0; i < 10; ++i) e.Frame();
    return 0;
}
}  // namespace wrenchway
