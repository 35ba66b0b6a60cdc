#pragma once
// The host CPU renderer's choice of the field a deinterlace keeps. The upper field is the even lines
// (counting from 0), the lower field the odd lines.

#include <cstdint>

enum QV_DeinterlaceField : std::int32_t {
    QV_DeinterlaceField_Upper = 0, // keeps the even lines and rebuilds the odd ones
    QV_DeinterlaceField_Lower = 1  // keeps the odd lines and rebuilds the even ones
};
