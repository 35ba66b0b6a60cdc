/*
 * Flattens the descriptor tables of a root signature into one sorted list, with one entry for each
 * range that is kept. GetRootParamOrder walks the parameters and hands each table to AddRanges,
 * which appends to the same list; sorting waits until everything is gathered. Kinds that are known
 * but unsupported are traced and passed over, whereas an unknown kind ends the walk, so the result
 * has to be checked before the list is used.
 */
#include "directx/DirectXRootSignatureUtils.h"

#include "core/config/Trace.h"

#include <cstring>
#include <map>

namespace KR {
namespace {

constexpr char kTraceCategory[] = "DirectXRootSignatureUtils";

// The ranges come from a file: a range's type is read as the number stored, which need not be an enumerator.
u32 RangeTypeOf(D3D12_DESCRIPTOR_RANGE const& inRange)
{
    u32 type = 0;
    static_assert(sizeof(type) == sizeof(inRange.RangeType));
    // Copying the bytes avoids loading an enumeration object whose stored value may lie outside
    // the enumeration's range.
    std::memcpy(&type, &inRange.RangeType, sizeof(type));
    return type;
}

// False after the assertion and trace of an unknown range type.
bool AddRanges(D3D12_ROOT_DESCRIPTOR_TABLE const& inTable, std::list<RootParamOrderEntry>& ioOrder)
{
    for (UINT i = 0; i < inTable.NumDescriptorRanges; ++i) {
        D3D12_DESCRIPTOR_RANGE const& range = inTable.pDescriptorRanges[i];
        u32 const type = RangeTypeOf(range);
        switch (type) {
        case D3D12_DESCRIPTOR_RANGE_TYPE_SRV:
        case D3D12_DESCRIPTOR_RANGE_TYPE_UAV:
        case D3D12_DESCRIPTOR_RANGE_TYPE_CBV:
            // A range gives one entry with its first register, however many descriptors it spans.
            ioOrder.push_back({type, range.BaseShaderRegister, range.RegisterSpace});
            break;
        case D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER:
            // A sampler range does not fail the table; the ranges after it are still gathered.
            KR_TRACE(kTraceCategory, 1, "Sampler is not supported yet. " << TraceEndl);
            break;
        default:
            KR_ASSERT_AS("false", false, "Unknown descriptor range type : " << type);
            KR_TRACE(kTraceCategory, 1, "Unknown descriptor type : " << type << TraceEndl);
            return false;
        }
    }
    return true;
}

} // namespace

u32 GetRootParamOrder(D3D12_ROOT_SIGNATURE_DESC const* inDesc, std::list<RootParamOrderEntry>& outOrder)
{
    outOrder.clear();
    if (!inDesc)
        return kRootParamOrderFailed;
    // A null array together with a count of 0 passes the test below, skips the loop and gives an
    // empty list with result 0.
    KR_ASSERT_AS("paramPtr", inDesc->pParameters, "Parameter Pointer invalid !!");
    // Nothing to read the parameters from: the kernel is left out.
    if (!inDesc->pParameters && inDesc->NumParameters)
        return kRootParamOrderFailed;
    for (UINT i = 0; i < inDesc->NumParameters; ++i) {
        D3D12_ROOT_PARAMETER const& parameter = inDesc->pParameters[i];
        switch (parameter.ParameterType) {
        case D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE:
            if (!AddRanges(parameter.DescriptorTable, outOrder))
                return kRootParamOrderFailed;
            break;
        case D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS:
        case D3D12_ROOT_PARAMETER_TYPE_CBV:
        case D3D12_ROOT_PARAMETER_TYPE_SRV:
        case D3D12_ROOT_PARAMETER_TYPE_UAV:
            KR_TRACE(kTraceCategory, 1,
                     "Unsupported " << GetRootParameterTypeName(parameter.ParameterType) << TraceEndl);
            break;
        default:
            KR_ASSERT_AS("false", false, "Unknown root param type : " << static_cast<u32>(parameter.ParameterType));
            KR_TRACE(kTraceCategory, 1,
                     "Unknown root param type : " << static_cast<u32>(parameter.ParameterType) << TraceEndl);
            // Entries gathered before this point stay in outOrder, still unsorted.
            return kRootParamOrderFailed;
        }
    }
    // Stable: ranges of one register in one space keep the order in which they appear.
    outOrder.sort([](RootParamOrderEntry const& inLeft, RootParamOrderEntry const& inRight) {
        // Space decides before register: (space 1, register 0), (space 0, register 3), (space 0,
        // register 1) become (0, 1), (0, 3), (1, 0). The range type is not compared, so t0 and u0
        // of one space count as equal.
        return inLeft.mRegisterSpace != inRight.mRegisterSpace
                   ? inLeft.mRegisterSpace < inRight.mRegisterSpace
                   : inLeft.mBaseShaderRegister < inRight.mBaseShaderRegister;
    });
    return 0;
}

char const* GetRootParameterTypeName(D3D12_ROOT_PARAMETER_TYPE inType)
{
    // Keyed by int, so a value that is no enumerator is simply not found.
    static std::map<int, char const*> const sNames{
        {D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE, "D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE"},
        {D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS, "D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS"},
        {D3D12_ROOT_PARAMETER_TYPE_CBV, "D3D12_ROOT_PARAMETER_TYPE_CBV"},
        {D3D12_ROOT_PARAMETER_TYPE_SRV, "D3D12_ROOT_PARAMETER_TYPE_SRV"},
        {D3D12_ROOT_PARAMETER_TYPE_UAV, "D3D12_ROOT_PARAMETER_TYPE_UAV"},
    };
    auto const found = sNames.find(static_cast<int>(inType));
    return found == sNames.end() ? "Unknown Type" : found->second;
}

} // namespace KR
