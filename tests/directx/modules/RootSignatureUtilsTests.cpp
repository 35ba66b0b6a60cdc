// The binding order of root signatures: which ranges it holds, in which order, and what it reports.
#include "directx/DirectXRootSignatureUtils.h"
#include "directx/modules/DirectXTraces.h"
#include "support/Assertions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <tuple>
#include <vector>

namespace KR::Testing {
namespace {

constexpr auto kSrv = D3D12_DESCRIPTOR_RANGE_TYPE_SRV;
constexpr auto kUav = D3D12_DESCRIPTOR_RANGE_TYPE_UAV;
constexpr auto kCbv = D3D12_DESCRIPTOR_RANGE_TYPE_CBV;
constexpr auto kSampler = D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER;

using Entry = std::tuple<u32, u32, u32>; // range type, base register, space

// The type is stored as the number given, as a file may hold one that is no enumerator.
D3D12_DESCRIPTOR_RANGE Range(UINT inType, UINT inRegister, UINT inSpace, UINT inCount = 1)
{
    // The count is the struct's second field but the last argument here: Range(kSrv, 0, 2, 4)
    // means four views from register 0 in space 2. The SRV type only fills the field until the
    // copy below.
    D3D12_DESCRIPTOR_RANGE range{D3D12_DESCRIPTOR_RANGE_TYPE_SRV, inCount, inRegister, inSpace,
                                 D3D12_DESCRIPTOR_RANGE_OFFSET_APPEND};
    static_assert(sizeof(range.RangeType) == sizeof(inType));
    // Copied as bytes because a cast is defined only for values that fit the bits of the
    // enumerators: 0 to 3 need two bits, and the type 4 used below needs a third.
    std::memcpy(&range.RangeType, &inType, sizeof(inType));
    return range;
}

// Root parameters over ranges that the caller keeps alive.
struct Signature {
    // One descriptor table per inner vector. Desc() hands out pointers into them, so they must not
    // change while a description is in use.
    std::vector<std::vector<D3D12_DESCRIPTOR_RANGE>> mTables;
    std::vector<D3D12_ROOT_PARAMETER_TYPE> mOthers; // parameters of another type, after the tables
    std::vector<D3D12_ROOT_PARAMETER> mParameters;

    // Builds one parameter per table, then one per entry of mOthers. The result points into
    // mParameters and mTables, so this object must outlive it, and a second call invalidates the
    // description from the first.
    D3D12_ROOT_SIGNATURE_DESC Desc()
    {
        mParameters.clear();
        for (auto const& table : mTables) {
            D3D12_ROOT_PARAMETER parameter{};
            parameter.ParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
            parameter.DescriptorTable = {static_cast<UINT>(table.size()), table.data()};
            mParameters.push_back(parameter);
        }
        for (D3D12_ROOT_PARAMETER_TYPE type : mOthers) {
            D3D12_ROOT_PARAMETER parameter{};
            parameter.ParameterType = type;
            mParameters.push_back(parameter);
        }
        return {static_cast<UINT>(mParameters.size()), mParameters.empty() ? nullptr : mParameters.data(), 0, nullptr,
                D3D12_ROOT_SIGNATURE_FLAG_NONE};
    }
};

// Tuples let EXPECT_EQ compare the lists field by field. The number of views is not compared.
std::vector<Entry> Entries(std::list<RootParamOrderEntry> const& inOrder)
{
    std::vector<Entry> entries;
    for (RootParamOrderEntry const& entry : inOrder)
        entries.emplace_back(entry.mRangeType, entry.mBaseShaderRegister, entry.mRegisterSpace);
    return entries;
}

// Accepted signatures: the order of their view ranges, sorted by space and register only, and the
// traces of what they hold besides.
TEST(DirectXRootParamOrder, OrdersTheViewRangesBySpaceAndRegister)
{
    struct Case {
        char const* mName;
        Signature mSignature;
        std::vector<Entry> mOrder;
        std::vector<std::string> mTraces;
    };
    // The braces of a signature fill mTables, mOthers and mParameters, the last left empty for
    // Desc(). Space sorts before register: the two tables that merge have (space, register) keys
    // (0, 3), (1, 0), (0, 1), (1, 0), which become (0, 1), (0, 3), (1, 0), (1, 0), the first
    // table's CBV staying ahead of the second table's UAV.
    std::vector<Case> cases = {
        {"one table, out of order",
         {{{Range(kUav, 1, 0), Range(kSrv, 0, 0), Range(kCbv, 0, 1)}}, {}, {}},
         {{kSrv, 0, 0}, {kUav, 1, 0}, {kCbv, 0, 1}},
         {}},
        {"equal keys keep their order of appearance",
         {{{Range(kSrv, 0, 0), Range(kUav, 0, 0)}}, {}, {}},
         {{kSrv, 0, 0}, {kUav, 0, 0}},
         {}},
        {"a range of four views is one entry", {{{Range(kSrv, 0, 2, 4)}}, {}, {}}, {{kSrv, 0, 2}}, {}},
        {"two tables merge",
         {{{Range(kUav, 3, 0), Range(kCbv, 0, 1)}, {Range(kSrv, 1, 0), Range(kUav, 0, 1)}}, {}, {}},
         {{kSrv, 1, 0}, {kUav, 3, 0}, {kCbv, 0, 1}, {kUav, 0, 1}},
         {}},
        {"samplers are reported and skipped",
         {{{Range(kSampler, 0, 0), Range(kUav, 0, 0)}}, {}, {}},
         {{kUav, 0, 0}},
         {"Sampler is not supported yet. \r\n"}},
        {"root constants and descriptors are reported and skipped",
         {{{Range(kCbv, 2, 0)}},
          {D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS, D3D12_ROOT_PARAMETER_TYPE_CBV, D3D12_ROOT_PARAMETER_TYPE_SRV,
           D3D12_ROOT_PARAMETER_TYPE_UAV},
          {}},
         {{kCbv, 2, 0}},
         {"Unsupported D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS\r\n", "Unsupported D3D12_ROOT_PARAMETER_TYPE_CBV\r\n",
          "Unsupported D3D12_ROOT_PARAMETER_TYPE_SRV\r\n", "Unsupported D3D12_ROOT_PARAMETER_TYPE_UAV\r\n"}},
    };
    for (Case& test : cases) {
        SCOPED_TRACE(test.mName);
        DirectXTraces traces;
        std::list<RootParamOrderEntry> order{{9, 9, 9}}; // emptied first
        // Called only now that the cases sit in the vector: pointers taken earlier would refer to
        // the initialiser list's copies.
        D3D12_ROOT_SIGNATURE_DESC const desc = test.mSignature.Desc();
        // Skipping is no failure: the result is 0 even where traces are expected.
        EXPECT_EQ(GetRootParamOrder(&desc, order), 0u);
        EXPECT_EQ(Entries(order), test.mOrder);
        EXPECT_EQ(traces.mMessages, test.mTraces);
    }
}

// Refused descriptions give 0xA00F0001 after their assertion; an empty one is an empty order.
TEST(DirectXRootParamOrder, RefusesWhatItCannotRead)
{
    // The entry shows that even a refused null description empties the list. Later calls reuse the
    // list without a look at its contents.
    std::list<RootParamOrderEntry> order{{9, 9, 9}};
    EXPECT_EQ(GetRootParamOrder(nullptr, order), 0xA00F0001u);
    EXPECT_TRUE(order.empty());

    // Zeroed, it has a null array and a count of 0, which is asserted on but still gives 0. The
    // second block changes only the count, and the same null array becomes a failure.
    D3D12_ROOT_SIGNATURE_DESC empty{};
    {
        ExpectAssertions assertions;
        EXPECT_EQ(GetRootParamOrder(&empty, order), 0u) << "no parameters";
        EXPECT_EQ(assertions.Reports(), std::vector<std::string>{"paramPtr: Parameter Pointer invalid !!"});
    }
    {
        ExpectAssertions assertions;
        empty.NumParameters = 2;
        EXPECT_EQ(GetRootParamOrder(&empty, order), 0xA00F0001u) << "parameters without an array";
        EXPECT_EQ(assertions.Count(), 1u);
    }

    // The first range is valid, so the refusal has to come from the second, whose type 4 is one
    // past the sampler's 3.
    Signature badRange{{{Range(kSrv, 0, 0), Range(4, 0, 0)}}, {}, {}};
    Signature badParameter{{}, {static_cast<D3D12_ROOT_PARAMETER_TYPE>(5)}, {}};
    struct Case {
        Signature* mSignature;
        std::string mAssertion;
        std::string mTrace;
    } const cases[] = {
        {&badRange, "false: Unknown descriptor range type : 4", "Unknown descriptor type : 4\r\n"},
        {&badParameter, "false: Unknown root param type : 5", "Unknown root param type : 5\r\n"},
    };
    for (Case const& test : cases) {
        SCOPED_TRACE(test.mAssertion);
        ExpectAssertions assertions;
        DirectXTraces traces;
        D3D12_ROOT_SIGNATURE_DESC const desc = test.mSignature->Desc();
        EXPECT_EQ(GetRootParamOrder(&desc, order), 0xA00F0001u);
        // Only the first report and the first trace are pinned; more may follow. The ASSERT checks
        // keep front() from running on an empty vector.
        ASSERT_GE(assertions.Count(), 1u);
        EXPECT_EQ(assertions.Reports().front(), test.mAssertion);
        ASSERT_FALSE(traces.mMessages.empty());
        EXPECT_EQ(traces.mMessages.front(), test.mTrace);
    }
}

TEST(DirectXRootParamOrder, NamesTheRootParameterTypes)
{
    // Plain ints let the table hold numbers outside the enum, and std::string makes the comparison
    // one of text, not of addresses. The known types end at 4, so 5 is the first unknown one.
    std::pair<int, std::string> const names[] = {
        {0, "D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE"},
        {1, "D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS"},
        {2, "D3D12_ROOT_PARAMETER_TYPE_CBV"},
        {3, "D3D12_ROOT_PARAMETER_TYPE_SRV"},
        {4, "D3D12_ROOT_PARAMETER_TYPE_UAV"},
        {5, "Unknown Type"},
        {7, "Unknown Type"},
        {-1, "Unknown Type"},
    };
    for (auto const& [type, name] : names)
        EXPECT_EQ(GetRootParameterTypeName(static_cast<D3D12_ROOT_PARAMETER_TYPE>(type)), name) << type;
}

} // namespace
} // namespace KR::Testing
