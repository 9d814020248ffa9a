#include "scenes.h"

namespace snapshot {

std::span<const Scene> settings_scenes() { return {}; }

}  // namespace snapshot
