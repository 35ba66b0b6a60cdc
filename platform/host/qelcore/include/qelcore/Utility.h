#pragma once
// Identifiers, hashing and machine facts of the host.

#include <qelcore/Export.h>
#include <qelcore/String.h>

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>

namespace qelcore::utility {

// A 16-byte identifier; its bytes are kept in the order of its text form.
struct QEL_EXPORT Guid {
    std::array<std::uint8_t, 16> mBytes{};

    static Guid CreateUnique();
    // Parses "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", braces optional; the null GUID when malformed.
    static Guid FromString(std::string_view inText);

    bool IsNull() const;
    // "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" in upper case, with braces when asked.
    UTF8String AsString(bool inBraces = false) const;
    void GuidToBytes(std::uint8_t outBytes[16]) const;

    friend bool operator==(Guid const&, Guid const&) = default;
    friend auto operator<=>(Guid const&, Guid const&) = default;
};

// Incremental 128-bit hashing whose result is a Guid.
class QEL_EXPORT HashValueMixerState {
public:
    HashValueMixerState();
    ~HashValueMixerState();
    HashValueMixerState(HashValueMixerState const&) = delete;
    HashValueMixerState& operator=(HashValueMixerState const&) = delete;

    void Update(void const* inData, std::size_t inBytes);
    Guid Result() const;

private:
    void* mState;
};

QEL_EXPORT void UpdateHashState(HashValueMixerState& ioState, void const* inData, std::size_t inBytes);
QEL_EXPORT Guid GetHashResult(HashValueMixerState const& inState);

// Bytes of physical memory of the machine.
QEL_EXPORT std::uint64_t TotalPhysicalMemory();

constexpr bool IsAligned(std::uint64_t inValue, std::uint64_t inAlignment)
{
    return inAlignment == 0 || inValue % inAlignment == 0;
}

// Text of a system error number.
QEL_EXPORT UTF8String GetErrorString(int inError);

namespace exceptions {
// Decides whether a fault raised inside a guarded call is survivable: logs it and answers true.
QEL_EXPORT bool InternalHiddenFilterWindowsSEHException(std::uint32_t inCode, char const* inSource, int inLine,
                                                        char const* inFunction);
} // namespace exceptions

} // namespace qelcore::utility

template <>
struct QEL_EXPORT std::hash<qelcore::utility::Guid> {
    std::size_t operator()(qelcore::utility::Guid const& inGuid) const noexcept;
};
