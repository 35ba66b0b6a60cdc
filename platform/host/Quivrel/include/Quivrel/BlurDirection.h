#pragma once
// The host renderer's blur directions. Any other value selects no pass.

#include <cstdint>

enum QV_BlurDirection : std::int32_t {
    QV_BlurDirection_Horizontal = 1,
    QV_BlurDirection_Vertical = 2,
    QV_BlurDirection_Both = 3,
};
