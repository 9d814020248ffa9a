#include "scenes.h"

namespace snapshot {

std::span<const Scene> home_scenes() { return {}; }

}  // namespace snapshot
