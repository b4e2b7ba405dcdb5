// What each row of the back buffer shows, as the presenter reads it, kept from one present to the
// next: only the rows that may have changed are read again from the surface, those taken since its
// clear now or at the last present, or all of them when the clear colour changed.
#pragma once

#include <present.h>
#include <raster.h>

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace d3d9 {

class PresentedRows {
public:
    explicit PresentedRows(int height);

    // Brings the rows up to date with the back buffer and returns them, one a row.
    std::span<const present::ImageRow> update(const raster::ColorSurface& backBuffer);

private:
    std::vector<present::ImageRow> rows_;
    std::pair<int, int> taken_;           // the rows taken since the clear at the last update
    std::optional<std::uint32_t> clear_;  // the clear colour at the last update
};

}  // namespace d3d9
