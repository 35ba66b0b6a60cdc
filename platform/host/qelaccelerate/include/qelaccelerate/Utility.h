#pragma once
// Row conversions of the host's acceleration library between 32-bit floats and 16-bit half floats.

#include <qelcore/Export.h>

#include <cstddef>
#include <cstdint>

namespace qelaccelerate::utility {

// Converts inCount values one by one, rounding to the nearest half (ties to even); values beyond the
// half range become infinities and NaNs stay NaNs. The rows must not overlap.
QEL_EXPORT void ConvertFloat2Half(float const* inSource, std::uint16_t* outDestination, std::size_t inCount);

// Converts inCount half floats to the floats they stand for exactly. The rows must not overlap.
QEL_EXPORT void ConvertHalf2Float(std::uint16_t const* inSource, float* outDestination, std::size_t inCount);

} // namespace qelaccelerate::utility
