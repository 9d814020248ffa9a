#include "scenes.h"

namespace snapshot {

std::span<const Scene> report_scenes() { return {}; }

}  // namespace snapshot
