#include "scenes.h"

namespace snapshot {

std::span<const Scene> signature_scenes() { return {}; }

}  // namespace snapshot
