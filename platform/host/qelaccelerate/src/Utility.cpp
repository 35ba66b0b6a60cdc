/*
 * Converts rows through Imath's half, one value at a time.
 */
#include <qelaccelerate/Utility.h>

#include <Imath/half.h>

namespace qelaccelerate::utility {

void ConvertFloat2Half(float const* inSource, std::uint16_t* outDestination, std::size_t inCount)
{
    for (std::size_t i = 0; i < inCount; ++i)
        outDestination[i] = Imath::half(inSource[i]).bits();
}

void ConvertHalf2Float(std::uint16_t const* inSource, float* outDestination, std::size_t inCount)
{
    for (std::size_t i = 0; i < inCount; ++i) {
        // The bits must go in through setBits: constructing from the integer 0x3C00 would give
        // 15360 and not 1.0.
        Imath::half value;
        value.setBits(inSource[i]);
        outDestination[i] = static_cast<float>(value);
    }
}

} // namespace qelaccelerate::utility
