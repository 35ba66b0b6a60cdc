/*
 * Turns a root signature description into a flat run of 32-bit words and back, and makes root
 * signature objects from those bytes. The exported serialize call checks a description before
 * Writer flattens it; creation and the deserializer take the reverse path, where Reader rebuilds a
 * RootLayout that owns its arrays and the same check runs on the result. Parsing alone proves just
 * the shape of the bytes, so both steps are needed before a layout is used. Live RootSignature
 * objects are listed in one registry under a mutex, which lets From recognize the driver's own.
 */
#include "RootSignatures.h"

#include "Blobs.h"

#include <cstring>
#include <set>

namespace KorrinD3D12 {
namespace {

constexpr uint32_t kMagic = 0x5352524B; // "KRRS"
constexpr uint32_t kVersion = 1;
constexpr uint32_t kSpirvMagic = 0x07230203;

class Writer {
public:
    void Put(uint32_t inWord) { mWords.push_back(inWord); }
    std::vector<uint8_t> Bytes() const
    {
        std::vector<uint8_t> bytes(mWords.size() * 4);
        std::memcpy(bytes.data(), mWords.data(), bytes.size());
        return bytes;
    }

private:
    std::vector<uint32_t> mWords;
};

class Reader {
public:
    Reader(void const* inBytes, size_t inSize) : mBytes(static_cast<uint8_t const*>(inBytes)), mSize(inSize) {}
    // Takes the next word, or returns false and leaves both outWord and the position alone when
    // fewer than four bytes remain or the pointer is null. With 10 bytes two reads succeed, the
    // third fails with mAt at 8, and AtEnd stays false.
    bool Get(uint32_t& outWord)
    {
        if (!mBytes || mSize - mAt < 4 || mAt > mSize)
            return false;
        std::memcpy(&outWord, mBytes + mAt, 4);
        mAt += 4;
        return true;
    }
    bool AtEnd() const { return mAt == mSize; }

private:
    uint8_t const* mBytes;
    size_t mSize;
    size_t mAt = 0;
};

struct Registry {
    std::mutex mMutex;
    // Addresses of the root signatures alive now, guarded by mMutex; entries are compared and not
    // dereferenced.
    std::set<ID3D12RootSignature const*> mObjects;
};

// Why the sampler cannot be made, or empty.
std::string CheckStaticSampler(D3D12_STATIC_SAMPLER_DESC const& inSampler)
{
    if (inSampler.Filter != D3D12_FILTER_MIN_MAG_MIP_POINT &&
        inSampler.Filter != D3D12_FILTER_MIN_MAG_LINEAR_MIP_POINT &&
        inSampler.Filter != D3D12_FILTER_MIN_MAG_MIP_LINEAR)
        return "has the filter " + std::to_string(inSampler.Filter) + "; point and linear filters are supported";
    for (D3D12_TEXTURE_ADDRESS_MODE mode : {inSampler.AddressU, inSampler.AddressV, inSampler.AddressW})
        if (mode < D3D12_TEXTURE_ADDRESS_MODE_WRAP || mode > D3D12_TEXTURE_ADDRESS_MODE_BORDER)
            return "has the address mode " + std::to_string(mode) + "; wrap, mirror, clamp and border are supported";
    if (inSampler.BorderColor > D3D12_STATIC_BORDER_COLOR_OPAQUE_WHITE)
        return "has an unknown border colour";
    if (inSampler.ShaderVisibility > D3D12_SHADER_VISIBILITY_PIXEL)
        return "has an unknown visibility";
    return {};
}

uint32_t FloatBits(FLOAT inValue)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &inValue, 4);
    return bits;
}

FLOAT BitsFloat(uint32_t inBits)
{
    FLOAT value = 0;
    std::memcpy(&value, &inBits, 4);
    return value;
}

Registry& GetRegistry()
{
    // Allocated once and never deleted, so a root signature destroyed while the process shuts down
    // still finds a live mutex and set.
    static Registry* sRegistry = new Registry;
    return *sRegistry;
}

class Deserializer final : public Object<ID3D12RootSignatureDeserializer> {
public:
    explicit Deserializer(RootLayout inLayout)
        : Object("root signature deserializer", {IID_ID3D12RootSignatureDeserializer}), mLayout(std::move(inLayout)),
          mDesc(mLayout.Desc())
    {
    }
    D3D12_ROOT_SIGNATURE_DESC const* STDMETHODCALLTYPE GetRootSignatureDesc() override { return &mDesc; }

private:
    // Must stay declared before mDesc: members are initialized in declaration order, and mDesc is
    // built from pointers into this layout's arrays.
    RootLayout mLayout;
    D3D12_ROOT_SIGNATURE_DESC mDesc;
};

} // namespace

// The result borrows the vectors' storage: it is valid while this layout lives and its vectors are
// not resized. Moving the layout keeps those heap arrays in place, whereas a copy would still have
// table parameters that point at the ranges of the source.
D3D12_ROOT_SIGNATURE_DESC RootLayout::Desc() const
{
    return {static_cast<UINT>(mParameters.size()), mParameters.empty() ? nullptr : mParameters.data(),
            static_cast<UINT>(mSamplers.size()), mSamplers.empty() ? nullptr : mSamplers.data(), mFlags};
}

// Must pass before SerializeRootSignature, which follows the parameter, range and sampler pointers
// without testing them.
std::string CheckRootSignature(D3D12_ROOT_SIGNATURE_DESC const& inDesc)
{
    if (inDesc.NumParameters && !inDesc.pParameters)
        return "no parameters";
    if (inDesc.NumStaticSamplers && !inDesc.pStaticSamplers)
        return "no static samplers";
    // The kind is part of the key, so t0 and u0 may share a space while two claims to s0 in one
    // space clash. Static samplers go in first; a sampler range that repeats one is thus reported
    // at the range.
    std::set<std::tuple<UINT, UINT, UINT>> registers; // (kind, space, register) taken
    for (UINT i = 0; i < inDesc.NumStaticSamplers; ++i) {
        if (std::string const why = CheckStaticSampler(inDesc.pStaticSamplers[i]); !why.empty())
            return "static sampler " + std::to_string(i) + " " + why;
        D3D12_STATIC_SAMPLER_DESC const& sampler = inDesc.pStaticSamplers[i];
        if (!registers.insert({D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER, sampler.RegisterSpace, sampler.ShaderRegister})
                 .second)
            return "sampler register " + std::to_string(sampler.ShaderRegister) + " of space " +
                   std::to_string(sampler.RegisterSpace) + " is bound twice";
    }
    for (UINT i = 0; i < inDesc.NumParameters; ++i) {
        D3D12_ROOT_PARAMETER const& parameter = inDesc.pParameters[i];
        if (parameter.ShaderVisibility > D3D12_SHADER_VISIBILITY_PIXEL)
            return "parameter " + std::to_string(i) + " has an unknown visibility";
        if (parameter.ParameterType > D3D12_ROOT_PARAMETER_TYPE_UAV)
            return "parameter " + std::to_string(i) + " has the unknown type " +
                   std::to_string(parameter.ParameterType);
        if (parameter.ParameterType != D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE)
            continue;
        D3D12_ROOT_DESCRIPTOR_TABLE const& table = parameter.DescriptorTable;
        if (table.NumDescriptorRanges == 0 || !table.pDescriptorRanges)
            return "the table of parameter " + std::to_string(i) + " has no ranges";
        bool samplers = false;
        bool views = false;
        for (UINT r = 0; r < table.NumDescriptorRanges; ++r) {
            D3D12_DESCRIPTOR_RANGE const& range = table.pDescriptorRanges[r];
            // The upper limit also refuses the UINT_MAX count that Direct3D uses for an unbounded
            // range, and it bounds the loop below, which adds one set entry per register.
            if (range.RangeType > D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER || range.NumDescriptors == 0 ||
                range.NumDescriptors > 1'000'000)
                return "range " + std::to_string(r) + " of parameter " + std::to_string(i) + " is not valid";
            (range.RangeType == D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER ? samplers : views) = true;
            // A range of 3 from register 4 takes 4, 5 and 6; a later range of the same kind and
            // space that starts at 6 fails here.
            for (UINT k = 0; k < range.NumDescriptors; ++k)
                if (!registers.insert({range.RangeType, range.RegisterSpace, range.BaseShaderRegister + k}).second)
                    return "register " + std::to_string(range.BaseShaderRegister + k) + " of space " +
                           std::to_string(range.RegisterSpace) + " is bound twice";
        }
        // Direct3D keeps samplers in a descriptor heap of their own, so one table cannot point at
        // both.
        if (samplers && views)
            return "the table of parameter " + std::to_string(i) + " mixes samplers with views";
    }
    return {};
}

// Order of words: magic, version, flags, parameter count, parameters, sampler count, samplers.
// DeserializeRootSignature reads in exactly this order, so the two change together. One table with
// one range plus one static sampler gives 4 + 8 + 1 + 13 = 26 words, or 104 bytes.
std::vector<uint8_t> SerializeRootSignature(D3D12_ROOT_SIGNATURE_DESC const& inDesc)
{
    Writer writer;
    writer.Put(kMagic);
    writer.Put(kVersion);
    writer.Put(inDesc.Flags);
    writer.Put(inDesc.NumParameters);
    for (UINT i = 0; i < inDesc.NumParameters; ++i) {
        D3D12_ROOT_PARAMETER const& parameter = inDesc.pParameters[i];
        writer.Put(parameter.ParameterType);
        writer.Put(parameter.ShaderVisibility);
        // The type word written just before tells the reader which of these forms follows: a table
        // has a count and five words per range, constants have three words, a root descriptor two.
        switch (parameter.ParameterType) {
        case D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE:
            writer.Put(parameter.DescriptorTable.NumDescriptorRanges);
            for (UINT r = 0; r < parameter.DescriptorTable.NumDescriptorRanges; ++r) {
                D3D12_DESCRIPTOR_RANGE const& range = parameter.DescriptorTable.pDescriptorRanges[r];
                for (uint32_t word : {uint32_t(range.RangeType), range.NumDescriptors, range.BaseShaderRegister,
                                      range.RegisterSpace, range.OffsetInDescriptorsFromTableStart})
                    writer.Put(word);
            }
            break;
        case D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS:
            writer.Put(parameter.Constants.ShaderRegister);
            writer.Put(parameter.Constants.RegisterSpace);
            writer.Put(parameter.Constants.Num32BitValues);
            break;
        default:
            writer.Put(parameter.Descriptor.ShaderRegister);
            writer.Put(parameter.Descriptor.RegisterSpace);
            break;
        }
    }
    writer.Put(inDesc.NumStaticSamplers);
    for (UINT i = 0; i < inDesc.NumStaticSamplers; ++i) {
        D3D12_STATIC_SAMPLER_DESC const& sampler = inDesc.pStaticSamplers[i];
        for (uint32_t word : {uint32_t(sampler.Filter), uint32_t(sampler.AddressU), uint32_t(sampler.AddressV),
                              uint32_t(sampler.AddressW), FloatBits(sampler.MipLODBias), sampler.MaxAnisotropy,
                              uint32_t(sampler.ComparisonFunc), uint32_t(sampler.BorderColor),
                              FloatBits(sampler.MinLOD), FloatBits(sampler.MaxLOD), sampler.ShaderRegister,
                              sampler.RegisterSpace, uint32_t(sampler.ShaderVisibility)})
            writer.Put(word);
    }
    return writer.Bytes();
}

// Checks lengths, counts and framing, and leaves the meaning of the values to CheckRootSignature.
// outLayout is assigned just on success, so a failure leaves it as it was.
bool DeserializeRootSignature(void const* inBytes, size_t inSize, RootLayout& outLayout)
{
    Reader reader(inBytes, inSize);
    uint32_t magic = 0, version = 0, flags = 0, count = 0;
    // The count is bounded before the resize, so damaged bytes cannot ask for a huge allocation.
    if (!reader.Get(magic) || magic != kMagic || !reader.Get(version) || version != kVersion || !reader.Get(flags) ||
        !reader.Get(count) || count > 64)
        return false;
    RootLayout layout;
    layout.mFlags = static_cast<D3D12_ROOT_SIGNATURE_FLAGS>(flags);
    layout.mParameters.resize(count);
    layout.mRanges.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        D3D12_ROOT_PARAMETER& parameter = layout.mParameters[i];
        uint32_t type = 0, visibility = 0;
        if (!reader.Get(type) || !reader.Get(visibility))
            return false;
        // Any value is accepted here; an unknown type is read in the two-word form below and
        // refused later by CheckRootSignature.
        parameter.ParameterType = static_cast<D3D12_ROOT_PARAMETER_TYPE>(type);
        parameter.ShaderVisibility = static_cast<D3D12_SHADER_VISIBILITY>(visibility);
        if (type == D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE) {
            uint32_t ranges = 0;
            if (!reader.Get(ranges) || ranges > 1024)
                return false;
            for (uint32_t r = 0; r < ranges; ++r) {
                uint32_t words[5];
                for (uint32_t& word : words)
                    if (!reader.Get(word))
                        return false;
                layout.mRanges[i].push_back(
                    {static_cast<D3D12_DESCRIPTOR_RANGE_TYPE>(words[0]), words[1], words[2], words[3], words[4]});
            }
        } else if (type == D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS) {
            if (!reader.Get(parameter.Constants.ShaderRegister) || !reader.Get(parameter.Constants.RegisterSpace) ||
                !reader.Get(parameter.Constants.Num32BitValues))
                return false;
        } else if (!reader.Get(parameter.Descriptor.ShaderRegister) ||
                   !reader.Get(parameter.Descriptor.RegisterSpace)) {
            return false;
        }
    }
    // Pointers to the ranges are taken after all range lists are filled, since push_back can move
    // a list's storage while it grows.
    for (uint32_t i = 0; i < count; ++i)
        if (layout.mParameters[i].ParameterType == D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE)
            layout.mParameters[i].DescriptorTable = {static_cast<UINT>(layout.mRanges[i].size()),
                                                     layout.mRanges[i].data()};
    uint32_t samplers = 0;
    if (!reader.Get(samplers) || samplers > 2032)
        return false;
    for (uint32_t i = 0; i < samplers; ++i) {
        uint32_t words[13];
        for (uint32_t& word : words)
            if (!reader.Get(word))
                return false;
        layout.mSamplers.push_back(
            {static_cast<D3D12_FILTER>(words[0]), static_cast<D3D12_TEXTURE_ADDRESS_MODE>(words[1]),
             static_cast<D3D12_TEXTURE_ADDRESS_MODE>(words[2]), static_cast<D3D12_TEXTURE_ADDRESS_MODE>(words[3]),
             BitsFloat(words[4]), words[5], static_cast<D3D12_COMPARISON_FUNC>(words[6]),
             static_cast<D3D12_STATIC_BORDER_COLOR>(words[7]), BitsFloat(words[8]), BitsFloat(words[9]), words[10],
             words[11], static_cast<D3D12_SHADER_VISIBILITY>(words[12])});
    }
    // Bytes left over mean that this is not what SerializeRootSignature wrote.
    if (!reader.AtEnd())
        return false;
    outLayout = std::move(layout);
    return true;
}

RootSignature::RootSignature(ID3D12Device* inDevice, std::shared_ptr<RootSignatureCore> inCore)
    : TrackedChild(inDevice, "root signature", {IID_ID3D12RootSignature, IID_ID3D12DeviceChild, IID_ID3D12Object},
                   std::move(inCore))
{
    Registry& registry = GetRegistry();
    std::lock_guard<std::mutex> lock(registry.mMutex);
    registry.mObjects.insert(this);
}

RootSignature::~RootSignature()
{
    // Removes the address before the memory is freed, so that a later object of another kind at
    // the same address is not taken for a root signature.
    Registry& registry = GetRegistry();
    std::lock_guard<std::mutex> lock(registry.mMutex);
    registry.mObjects.erase(this);
}

RootSignature* RootSignature::From(ID3D12RootSignature* inRootSignature)
{
    Registry& registry = GetRegistry();
    std::lock_guard<std::mutex> lock(registry.mMutex);
    // The address is looked up before the cast and is never dereferenced, so a foreign object or
    // null just gives null. The lock ends with the lookup; the caller's reference has to keep the
    // object alive.
    return registry.mObjects.count(inRootSignature) ? static_cast<RootSignature*>(inRootSignature) : nullptr;
}

HRESULT CreateRootSignature(ID3D12Device* inDevice, void const* inBytes, SIZE_T inSize, REFIID riid,
                            void** outRootSignature)
{
    if (outRootSignature)
        *outRootSignature = nullptr;
    auto core = std::make_shared<RootSignatureCore>();
    if (!DeserializeRootSignature(inBytes, inSize, core->mLayout)) {
        Refuse("CreateRootSignature: the bytes are no serialized root signature");
        return E_INVALIDARG;
    }
    if (std::string const why = CheckRootSignature(core->mLayout.Desc()); !why.empty()) {
        Refuse("CreateRootSignature: " + why);
        return E_INVALIDARG;
    }
    // Asked after validation, so invalid bytes give E_INVALIDARG whatever Injected returns; a
    // nonzero result ends the call.
    if (HRESULT const injected = Injected("CreateRootSignature"))
        return injected;
    // Without an output pointer the call only validates: S_FALSE says that the bytes would have
    // been accepted.
    if (!outRootSignature)
        return S_FALSE;
    return HandOut(new RootSignature(inDevice, std::move(core)), riid, outRootSignature);
}

} // namespace KorrinD3D12

using namespace KorrinD3D12;

HRESULT WINAPI D3D12SerializeRootSignature(D3D12_ROOT_SIGNATURE_DESC const* pRootSignature,
                                           D3D_ROOT_SIGNATURE_VERSION Version, ID3DBlob** ppBlob,
                                           ID3DBlob** ppErrorBlob)
{
    // Both outputs are cleared before any return, so a caller who ignores the result finds null
    // instead of a stale pointer.
    if (ppBlob)
        *ppBlob = nullptr;
    if (ppErrorBlob)
        *ppErrorBlob = nullptr;
    if (!pRootSignature || !ppBlob || Version != D3D_ROOT_SIGNATURE_VERSION_1)
        return E_INVALIDARG;
    if (HRESULT const injected = Injected("D3D12SerializeRootSignature"))
        return injected;
    if (std::string const why = CheckRootSignature(*pRootSignature); !why.empty()) {
        if (ppErrorBlob)
            *ppErrorBlob = TextBlob(why);
        return E_INVALIDARG;
    }
    *ppBlob = new Blob(SerializeRootSignature(*pRootSignature));
    return S_OK;
}

HRESULT WINAPI D3D12CreateRootSignatureDeserializer(LPCVOID pSrcData, SIZE_T SrcDataSizeInBytes,
                                                    REFIID pRootSignatureDeserializerInterface,
                                                    void** ppRootSignatureDeserializer)
{
    if (!ppRootSignatureDeserializer)
        return E_POINTER;
    *ppRootSignatureDeserializer = nullptr;
    if (!pSrcData)
        return E_INVALIDARG;
    if (HRESULT const injected = Injected("D3D12CreateRootSignatureDeserializer"))
        return injected;
    // A compiled shader (SPIR-V) carries no root signature: the caller reads the kernel's file instead.
    uint32_t magic = 0;
    // Fewer than four bytes leave magic at 0, and DeserializeRootSignature then fails on its first
    // read.
    if (SrcDataSizeInBytes >= 4)
        std::memcpy(&magic, pSrcData, 4);
    RootLayout layout;
    if (magic == kSpirvMagic || !DeserializeRootSignature(pSrcData, SrcDataSizeInBytes, layout) ||
        !CheckRootSignature(layout.Desc()).empty())
        return E_INVALIDARG;
    return HandOut(new Deserializer(std::move(layout)), pRootSignatureDeserializerInterface,
                   ppRootSignatureDeserializer);
}
