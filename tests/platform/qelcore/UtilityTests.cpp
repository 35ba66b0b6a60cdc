/*
 * Tests small support code: GUIDs as text, bytes and hash results, conversion between string
 * encodings, queries about the machine, and an allocator that counts its outstanding blocks. The
 * tests are independent of one another; the hash tests build their GUIDs through HashOf.
 */
#include <qelcore/Allocator.h>
#include <qelcore/String.h>
#include <qelcore/Utility.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

using qelcore::utility::Guid;

// Feeds the pieces one after another into a single state, so the same text can be hashed whole or
// split. An empty list gives the result of a state that received no data.
Guid HashOf(std::vector<std::string> const& inPieces)
{
    qelcore::utility::HashValueMixerState state;
    for (std::string const& piece : inPieces)
        qelcore::utility::UpdateHashState(state, piece.data(), piece.size());
    return qelcore::utility::GetHashResult(state);
}

TEST(Guid, TextFormRoundTrips)
{
    Guid const known = Guid::FromString("{73C034E9-AB4F-474D-934F-AAA4DD5A9DA3}");
    // Bytes are kept in the order of the text: the first pair of digits is byte 0 and the last is
    // byte 15. A first group stored as a little-endian integer would begin with 0xE9 instead.
    EXPECT_EQ(known.mBytes[0], 0x73);
    EXPECT_EQ(known.mBytes[15], 0xA3);
    EXPECT_EQ(known.AsString(true), "{73C034E9-AB4F-474D-934F-AAA4DD5A9DA3}");
    EXPECT_EQ(known.AsString(), "73C034E9-AB4F-474D-934F-AAA4DD5A9DA3");
    // Lower-case digits and missing braces are accepted on input, while AsString writes upper
    // case.
    EXPECT_EQ(Guid::FromString("73c034e9-ab4f-474d-934f-aaa4dd5a9da3"), known);

    Guid const unique = Guid::CreateUnique();
    EXPECT_FALSE(unique.IsNull());
    EXPECT_NE(unique, Guid::CreateUnique());
    EXPECT_EQ(Guid::FromString(unique.AsString()), unique);
    EXPECT_EQ(Guid::FromString(unique.AsString(true)), unique);

    std::uint8_t bytes[16];
    unique.GuidToBytes(bytes);
    EXPECT_TRUE(std::equal(std::begin(bytes), std::end(bytes), unique.mBytes.begin()));
}

TEST(Guid, MalformedTextGivesTheNullGuid)
{
    // In order: empty, braces alone, a digit short, a digit too many, an unclosed brace, a missing
    // hyphen with an extra digit that keeps the length right, a digit that is not hexadecimal, a
    // wrong separator, and the wrong kind of brackets. Failure is reported through the null Guid.
    for (char const* text : {"", "{}", "73C034E9-AB4F-474D-934F-AAA4DD5A9DA", "73C034E9-AB4F-474D-934F-AAA4DD5A9DA3F",
                             "{73C034E9-AB4F-474D-934F-AAA4DD5A9DA3", "73C034E9AB4F-474D-934F-AAA4DD5A9DA3F",
                             "73C034E9-AB4F-474D-934F-AAA4DD5A9DAG", "73C034E9+AB4F-474D-934F-AAA4DD5A9DA3",
                             "(73C034E9-AB4F-474D-934F-AAA4DD5A9DA3)"})
        EXPECT_TRUE(Guid::FromString(text).IsNull()) << text;
}

TEST(Guid, HashesAreDeterministic)
{
    Guid const whole = HashOf({"device name|driver 1.2|source text"});
    EXPECT_FALSE(whole.IsNull());
    EXPECT_EQ(HashOf({"device name|driver 1.2|source text"}), whole);
    EXPECT_EQ(HashOf({"device name|", "driver 1.2|", "source text"}), whole) << "streaming equals one piece";
    EXPECT_NE(HashOf({"device name|driver 1.3|source text"}), whole);
    EXPECT_NE(HashOf({}), whole);

    std::hash<Guid> const hasher;
    EXPECT_EQ(hasher(whole), hasher(HashOf({"device name|driver 1.2|source text"})));
    // The hash result, a fresh Guid and the null Guid are three different keys.
    std::unordered_set<Guid> set{whole, Guid::CreateUnique(), Guid()};
    EXPECT_EQ(set.size(), 3u);
    EXPECT_EQ(set.count(whole), 1u);
}

TEST(Strings, ConvertBetweenUTF8AndUTF16)
{
    // The literal is split before the "e" because a hexadecimal escape takes every hex digit that
    // follows; joined up, \x9F would swallow the "e".
    std::string const text = "Gr\xC3\xBC\xC3\x9F"
                             "e \xF0\x9F\x8E\x9E"; // "Grüße" and a character beyond 16 bits
    qelcore::UTF16String const wide = qelcore::string::UTF8to16(text);
    EXPECT_EQ(wide, u"Gr\u00FC\u00DFe \U0001F39E");
    // Six units for the letters and the space, plus a surrogate pair for the last character, make
    // 8.
    EXPECT_EQ(wide.size(), 8u);
    EXPECT_EQ(qelcore::string::UTF16to8(wide), text);
    EXPECT_EQ(qelcore::string::UTF16toStdString(wide), text);
    // The width of wchar_t depends on the platform. Where it has 32 bits, the surrogate pair has
    // to be joined on the way out and split again on the way back.
    EXPECT_EQ(qelcore::string::WcharToUTF16(qelcore::string::UTF16toWchar(wide).c_str()), wide);
    // A null pointer counts as an empty string.
    EXPECT_EQ(qelcore::string::WcharToUTF16(nullptr), u"");
}

TEST(Machine, ReportsMemoryAndErrorTexts)
{
    EXPECT_GT(qelcore::utility::TotalPhysicalMemory(), 0u);
    EXPECT_FALSE(qelcore::utility::GetErrorString(ENOENT).empty());
}

// Inherits its allocation from Allocated, so a plain new and delete of it show up in the
// allocator's count.
struct Counted : qelcore::allocator::Allocated<Counted> {
    int mValue = 0;
};

TEST(SmallBlockAllocator, CountsOutstandingBlocks)
{
    // Compared relative to this value, because other code in the process may hold blocks of its
    // own.
    std::size_t const before = qelcore::allocator::SmallBlockAllocator::Outstanding();
    auto* object = new Counted;
    EXPECT_EQ(qelcore::allocator::SmallBlockAllocator::Outstanding(), before + 1);
    {
        // The vector gets its size at construction, so its 100 values take one block, not one
        // each. The inner scope frees it before the last count.
        std::vector<int, qelcore::allocator::STLAllocator<int>> values(100, 1);
        EXPECT_EQ(qelcore::allocator::SmallBlockAllocator::Outstanding(), before + 2);
    }
    delete object;
    EXPECT_EQ(qelcore::allocator::SmallBlockAllocator::Outstanding(), before);
}

} // namespace
