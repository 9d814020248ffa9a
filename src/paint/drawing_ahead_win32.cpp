#include "paint/drawing_ahead.h"

#include <utility>

namespace paint {

// GDI+ objects belong to the UI thread: nothing is drawn ahead, and the
// frame draws every layer itself.
std::unique_ptr<DrawingAhead> start_drawing_ahead(std::int32_t, std::int32_t, float, std::function<void(Painter&)>,
                                                  std::vector<Glow>, std::vector<Glow>) {
    return nullptr;
}

DrawingAhead::~DrawingAhead() = default;

DrawnAhead DrawingAhead::take() { return std::exchange(m_drawn, DrawnAhead{}); }

}  // namespace paint
