// The part of each embedded image that is drawn; shared by the painter and
// the build step that scales the artwork ahead of time.

#include "paint/artwork.h"

namespace paint {

SourceSquare artwork_source_square(Artwork artwork) {
    switch (artwork) {
        case Artwork::Emblem:
            return {114, 104, 796};
        case Artwork::CadetBureau:
            return {0, 0, 640};
        case Artwork::PersonnelBureau:
            return {0, 0, 720};
    }
    return {0, 0, 1};
}

}  // namespace paint
