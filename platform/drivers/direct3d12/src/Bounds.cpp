#include "Bounds.h"
#include "SpirvCodes.h"

#include <map>
#include <set>

namespace KorrinD3D12 {
namespace {

using namespace spirv;

struct Instruction {
    size_t mAt;   // word offset in the module
    uint32_t mOp; // opcode
    uint32_t mCount;
};

// Opcodes in a function body that have no result type.
bool HasNoResultType(uint32_t inOp)
{
    return inOp == 0 || inOp == kOpLine || inOp == kOpNoLine || (inOp >= kOpStore && inOp <= kOpCopyMemorySized) ||
           inOp == kOpImageWrite || inOp == kOpControlBarrier || inOp == kOpMemoryBarrier || inOp == kOpAtomicStore ||
           (inOp >= kOpLoopMerge && inOp <= kOpUnreachable) || inOp == kOpFunctionEnd || inOp == 256 || inOp == 257;
}

bool IsGlobalDeclaration(uint32_t inOp)
{
    return (inOp >= kOpTypeVoid && inOp <= kOpTypeForwardPointer) ||
           (inOp >= kOpConstantTrue && inOp <= kOpSpecConstantOp) || inOp == kOpVariable || inOp == kOpUndef;
}

// A binding whose accesses are checked, with the private variables its checks keep.
struct Checked {
    uint32_t mIndex = 0; // in ShaderInfo::mBindings
    bool mImage = false;
    bool mSampled = false; // an image read through a view of a texture
    uint32_t mMember = 0;  // buffers: the runtime array's member
    uint32_t mFlag = 0, mA = 0, mB = 0;
};

class Instrumenter {
public:
    Instrumenter(std::vector<uint32_t> const& inWords, ShaderInfo const& inInfo)
        : mWords(inWords), mInfo(inInfo), mBound(inWords[3])
    {
    }

    bool Run(uint32_t inReportSet, std::vector<uint32_t>& outWords)
    {
        if (!Parse())
            return false;
        std::vector<uint32_t> code;
        std::vector<size_t> returns; // where the entry point's returns go in code
        bool inEntry = false;
        for (size_t i = mFirstFunction; i < mInstructions.size(); ++i) {
            Instruction const& instruction = mInstructions[i];
            uint32_t const* const words = &mWords[instruction.mAt];
            if (instruction.mOp == kOpFunction)
                inEntry = instruction.mCount >= 3 && words[2] == mEntry;
            if (inEntry && instruction.mOp == kOpReturn) {
                returns.push_back(code.size());
                continue;
            }
            code.insert(code.end(), words, words + instruction.mCount);
            if (!HasNoResultType(instruction.mOp) && instruction.mCount >= 3)
                mTypes[words[2]] = words[1];
            Check(instruction, words, code);
        }
        if (mUsed.empty() || returns.empty())
            return false;
        std::vector<uint32_t> finished;
        size_t from = 0;
        for (size_t at : returns) {
            finished.insert(finished.end(), code.begin() + from, code.begin() + at);
            EmitReport(finished);
            from = at;
        }
        finished.insert(finished.end(), code.begin() + from, code.end());
        Assemble(inReportSet, finished, outWords);
        return true;
    }

private:
    uint32_t NewId() { return mBound++; }
    static void Emit(std::vector<uint32_t>& ioOut, uint32_t inOp, std::initializer_list<uint32_t> inOperands)
    {
        ioOut.push_back(inOp | static_cast<uint32_t>(inOperands.size() + 1) << 16);
        ioOut.insert(ioOut.end(), inOperands);
    }

    bool Parse()
    {
        std::map<uint32_t, std::pair<int64_t, int64_t>> places; // id -> (set, binding)
        std::map<uint32_t, std::pair<uint32_t, uint32_t>> pointers;
        std::map<uint32_t, std::vector<uint32_t>> structs;
        std::map<uint32_t, std::vector<uint32_t>> images; // id -> operands from the dimension on
        std::set<uint32_t> runtimeArrays;
        std::vector<std::pair<uint32_t, uint32_t>> variables;
        for (size_t at = 5; at < mWords.size();) {
            uint32_t const op = mWords[at] & 0xFFFF, count = mWords[at] >> 16;
            if (count == 0 || at + count > mWords.size())
                return false;
            mInstructions.push_back({at, op, count});
            uint32_t const* const words = &mWords[at];
            auto const w = [&](uint32_t inWord) { return inWord < count ? words[inWord] : 0; }; // 0 past the end
            if (op == kOpFunction && !mFirstFunction)
                mFirstFunction = mInstructions.size() - 1;
            if (!mFirstFunction) {
                if (op == kOpEntryPoint && !mEntry && w(1) == 5)
                    mEntry = w(2);
                else if (op == kOpCapability && w(1) == kCapabilityImageQuery)
                    mHasImageQuery = true;
                else if (op == kOpDecorate && w(2) == kDecorationBinding)
                    places[w(1)].second = w(3);
                else if (op == kOpDecorate && w(2) == kDecorationDescriptorSet)
                    places[w(1)].first = w(3);
                else if (op == kOpTypeInt && w(2) == 32)
                    (w(3) ? mInt : mUint) = w(1);
                else if (op == kOpTypeBool)
                    mBool = w(1);
                else if (op == kOpTypeVector && w(3) == 2)
                    mVectors[w(2)] = w(1);
                else if (op == kOpTypeImage && count > 3)
                    images[w(1)].assign(words + 3, words + count);
                else if (op == kOpTypeRuntimeArray)
                    runtimeArrays.insert(w(1));
                else if (op == kOpTypeStruct && count > 2)
                    structs[w(1)].assign(words + 2, words + count);
                else if (op == kOpTypePointer)
                    pointers[w(1)] = {w(2), w(3)};
                else if (op == kOpVariable)
                    variables.push_back({w(2), w(1)});
                if (op >= kOpConstantTrue && op <= kOpSpecConstantOp) {
                    mTypes[w(2)] = w(1);
                    if (op == kOpConstant)
                        mConstants[w(2)] = w(3);
                }
            }
            at += count;
        }
        if (!mFirstFunction || !mEntry || !mUint)
            return false;
        for (auto const& [id, pointerType] : variables) {
            auto const& [storage, pointee] = pointers[pointerType];
            auto const place = places.find(id);
            if (place == places.end())
                continue;
            Checked checked;
            bool found = false;
            for (uint32_t k = 0; k < mInfo.mBindings.size(); ++k)
                if (mInfo.mBindings[k].mSet == std::max<int64_t>(place->second.first, 0) &&
                    mInfo.mBindings[k].mBinding == place->second.second) {
                    checked.mIndex = k;
                    found = true;
                }
            if (!found)
                continue;
            if ((storage == kStorageUniform || storage == kStorageStorageBuffer) && structs.count(pointee) &&
                !structs[pointee].empty() && runtimeArrays.count(structs[pointee].back())) {
                checked.mMember = static_cast<uint32_t>(structs[pointee].size() - 1);
                mChecked[id] = checked;
            } else if (storage == kStorageUniformConstant && images.count(pointee) && images[pointee].size() >= 5 &&
                       images[pointee][0] == kDim2D && images[pointee][2] == 0 && images[pointee][3] == 0) {
                checked.mImage = true;
                checked.mSampled = images[pointee][4] == 1;
                mChecked[id] = checked;
            }
        }
        return !mChecked.empty();
    }

    uint32_t Type(uint32_t& ioId, uint32_t inOp, std::initializer_list<uint32_t> inOperands)
    {
        if (!ioId) {
            ioId = NewId();
            std::vector<uint32_t> operands{ioId};
            operands.insert(operands.end(), inOperands);
            mGlobals.push_back(inOp | static_cast<uint32_t>(operands.size() + 1) << 16);
            mGlobals.insert(mGlobals.end(), operands.begin(), operands.end());
        }
        return ioId;
    }
    uint32_t Bool() { return Type(mBool, kOpTypeBool, {}); }
    uint32_t Vector2(uint32_t inComponent) { return Type(mVectors[inComponent], kOpTypeVector, {inComponent, 2}); }
    uint32_t Constant(uint32_t inValue)
    {
        uint32_t& id = mNewConstants[inValue];
        if (!id) {
            id = NewId();
            Emit(mGlobals, kOpConstant, {mUint, id, inValue});
        }
        return id;
    }
    uint32_t PrivatePointer() { return Type(mPrivatePointer, kOpTypePointer, {kStoragePrivate, mUint}); }
    uint32_t PrivateWord()
    {
        uint32_t const id = NewId();
        Emit(mGlobals, kOpVariable, {PrivatePointer(), id, kStoragePrivate, Constant(0)});
        mInterface.push_back(id);
        return id;
    }

    // The binding's variables, made on its first check.
    Checked& Use(uint32_t inVariable)
    {
        Checked& checked = mChecked[inVariable];
        if (!checked.mFlag) {
            checked.mFlag = PrivateWord();
            checked.mA = PrivateWord();
            if (checked.mImage)
                checked.mB = PrivateWord();
            mUsed.push_back(inVariable);
        }
        return checked;
    }

    // A 32-bit unsigned form of inValue, of type inUnsigned when it is of type inSigned; 0 for other types.
    uint32_t Unsigned(uint32_t inValue, uint32_t inUnsigned, uint32_t inSigned, std::vector<uint32_t>& ioCode)
    {
        uint32_t const type = mTypes.count(inValue) ? mTypes[inValue] : 0;
        if (type && type == inUnsigned)
            return inValue;
        if (!type || type != inSigned)
            return 0;
        uint32_t const id = NewId();
        Emit(ioCode, kOpBitcast, {inUnsigned, id, inValue});
        return id;
    }

    void Keep(uint32_t inVariableId, uint32_t inOk, uint32_t inA, uint32_t inB, std::vector<uint32_t>& ioCode)
    {
        Checked const& checked = mChecked[inVariableId];
        std::pair<uint32_t, uint32_t> const updates[] = {
            {checked.mFlag, Constant(1)}, {checked.mA, inA}, {checked.mB, inB}};
        for (auto const& [variable, bad] : updates) {
            if (!variable)
                continue;
            uint32_t const old = NewId(), updated = NewId();
            Emit(ioCode, kOpLoad, {mUint, old, variable});
            Emit(ioCode, kOpSelect, {mUint, updated, inOk, old, bad});
            Emit(ioCode, kOpStore, {variable, updated});
        }
    }

    void Check(Instruction const& inInstruction, uint32_t const* inWords, std::vector<uint32_t>& ioCode)
    {
        uint32_t const op = inInstruction.mOp;
        if (op == kOpLoad && inInstruction.mCount >= 4 && mChecked.count(inWords[3]) && mChecked[inWords[3]].mImage) {
            mLoadedImages[inWords[2]] = inWords[3];
        } else if ((op == kOpAccessChain || op == kOpInBoundsAccessChain) && inInstruction.mCount >= 6 &&
                   mChecked.count(inWords[3]) && !mChecked[inWords[3]].mImage && mConstants.count(inWords[4]) &&
                   mConstants[inWords[4]] == mChecked[inWords[3]].mMember) {
            uint32_t const variable = inWords[3];
            uint32_t const index = Unsigned(inWords[5], mUint, mInt, ioCode);
            if (!index)
                return;
            Use(variable);
            uint32_t const length = NewId(), ok = NewId();
            Emit(ioCode, kOpArrayLength, {mUint, length, variable, mChecked[variable].mMember});
            Emit(ioCode, kOpULessThan, {Bool(), ok, index, length});
            Keep(variable, ok, index, 0, ioCode);
        } else if ((op == kOpImageFetch || op == kOpImageRead || op == kOpImageWrite) &&
                   inInstruction.mCount >= (op == kOpImageWrite ? 4u : 5u)) {
            uint32_t const image = inWords[op == kOpImageWrite ? 1 : 3];
            uint32_t const coordinate = inWords[op == kOpImageWrite ? 2 : 4];
            auto const loaded = mLoadedImages.find(image);
            if (loaded == mLoadedImages.end())
                return;
            uint32_t const vector = Vector2(mUint);
            uint32_t const point = Unsigned(coordinate, vector, mVectors.count(mInt) ? mVectors[mInt] : 0, ioCode);
            if (!point)
                return;
            Use(loaded->second);
            uint32_t const size = NewId(), inside = NewId(), ok = NewId(), x = NewId(), y = NewId();
            if (mChecked[loaded->second].mSampled) {
                bool const lod = op == kOpImageFetch && inInstruction.mCount >= 7 && (inWords[5] & kImageOperandsLod);
                Emit(ioCode, kOpImageQuerySizeLod, {vector, size, image, lod ? inWords[6] : Constant(0)});
            } else {
                Emit(ioCode, kOpImageQuerySize, {vector, size, image});
            }
            mImageQuery = true;
            Emit(ioCode, kOpULessThan, {Vector2(Bool()), inside, point, size});
            Emit(ioCode, kOpAll, {Bool(), ok, inside});
            Emit(ioCode, kOpCompositeExtract, {mUint, x, point, 0});
            Emit(ioCode, kOpCompositeExtract, {mUint, y, point, 1});
            Keep(loaded->second, ok, x, y, ioCode);
        }
    }

    uint32_t ReportWord(uint32_t inWord, std::vector<uint32_t>& ioCode)
    {
        uint32_t const pointer = NewId();
        Emit(ioCode, kOpAccessChain, {mReportPointer, pointer, mReport, Constant(0), Constant(inWord)});
        return pointer;
    }

    // An invocation that went outside adds what it did to the report buffer, then returns.
    void EmitReport(std::vector<uint32_t>& ioCode)
    {
        if (!mReport) {
            uint32_t runtimeArray = 0, block = 0, blockPointer = 0;
            Type(runtimeArray, kOpTypeRuntimeArray, {mUint});
            Type(block, kOpTypeStruct, {runtimeArray});
            Type(blockPointer, kOpTypePointer, {kStorageUniform, block});
            Type(mReportPointer, kOpTypePointer, {kStorageUniform, mUint});
            mReport = NewId();
            Emit(mGlobals, kOpVariable, {blockPointer, mReport, kStorageUniform});
            mInterface.push_back(mReport);
            mRuntimeArray = runtimeArray;
            mBlock = block;
        }
        uint32_t any = 0;
        for (uint32_t variable : mUsed) {
            uint32_t const flag = NewId();
            Emit(ioCode, kOpLoad, {mUint, flag, mChecked[variable].mFlag});
            if (any) {
                uint32_t const both = NewId();
                Emit(ioCode, kOpBitwiseOr, {mUint, both, any, flag});
                any = both;
            } else {
                any = flag;
            }
        }
        uint32_t const outside = NewId(), report = NewId(), merge = NewId();
        Emit(ioCode, kOpINotEqual, {Bool(), outside, any, Constant(0)});
        Emit(ioCode, kOpSelectionMerge, {merge, 0});
        Emit(ioCode, 250 /* OpBranchConditional */, {outside, report, merge});
        Emit(ioCode, kOpLabel, {report});
        for (uint32_t variable : mUsed) {
            Checked const& checked = mChecked[variable];
            uint32_t const base = checked.mIndex * kBoundsWords;
            std::pair<uint32_t, uint32_t> const words[] = {
                {checked.mFlag, kOpAtomicOr}, {checked.mA, kOpAtomicUMax}, {checked.mB, kOpAtomicUMax}};
            for (uint32_t w = 0; w < 3; ++w) {
                if (!words[w].first)
                    continue;
                uint32_t const value = NewId(), result = NewId();
                Emit(ioCode, kOpLoad, {mUint, value, words[w].first});
                uint32_t const pointer = ReportWord(base + w, ioCode);
                Emit(ioCode, words[w].second, {mUint, result, pointer, Constant(kScopeDevice), Constant(0), value});
            }
        }
        Emit(ioCode, kOpBranch, {merge});
        Emit(ioCode, kOpLabel, {merge});
        Emit(ioCode, kOpReturn, {});
    }

    void Assemble(uint32_t inReportSet, std::vector<uint32_t> const& inCode, std::vector<uint32_t>& outWords)
    {
        std::vector<uint32_t> annotations;
        Emit(annotations, kOpDecorate, {mRuntimeArray, kDecorationArrayStride, 4});
        Emit(annotations, kOpMemberDecorate, {mBlock, 0, kDecorationOffset, 0});
        Emit(annotations, kOpDecorate, {mBlock, kDecorationBufferBlock});
        Emit(annotations, kOpDecorate, {mReport, kDecorationDescriptorSet, inReportSet});
        Emit(annotations, kOpDecorate, {mReport, kDecorationBinding, 0});
        outWords.assign(mWords.begin(), mWords.begin() + 5);
        outWords[3] = mBound;
        bool capability = !mImageQuery || mHasImageQuery, decorated = false;
        for (size_t i = 0; i < mFirstFunction; ++i) {
            Instruction const& instruction = mInstructions[i];
            uint32_t const* const words = &mWords[instruction.mAt];
            if (!decorated && IsGlobalDeclaration(instruction.mOp)) {
                outWords.insert(outWords.end(), annotations.begin(), annotations.end());
                decorated = true;
            }
            size_t const start = outWords.size();
            outWords.insert(outWords.end(), words, words + instruction.mCount);
            if (instruction.mOp == kOpEntryPoint && words[2] == mEntry && mWords[1] >= kVersion14) {
                outWords.insert(outWords.end(), mInterface.begin(), mInterface.end());
                outWords[start] += static_cast<uint32_t>(mInterface.size()) << 16;
            }
            if (instruction.mOp == kOpCapability && !capability) {
                Emit(outWords, kOpCapability, {kCapabilityImageQuery});
                capability = true;
            }
        }
        outWords.insert(outWords.end(), mGlobals.begin(), mGlobals.end());
        outWords.insert(outWords.end(), inCode.begin(), inCode.end());
    }

    std::vector<uint32_t> const& mWords;
    ShaderInfo const& mInfo;
    uint32_t mBound;
    std::vector<Instruction> mInstructions;
    size_t mFirstFunction = 0;
    uint32_t mEntry = 0;
    bool mHasImageQuery = false, mImageQuery = false;
    uint32_t mUint = 0, mInt = 0, mBool = 0, mPrivatePointer = 0, mReportPointer = 0;
    uint32_t mReport = 0, mRuntimeArray = 0, mBlock = 0;
    std::map<uint32_t, uint32_t> mVectors;      // component type -> its two-component vector
    std::map<uint32_t, uint32_t> mTypes;        // value -> its type
    std::map<uint32_t, uint32_t> mConstants;    // 32-bit constants
    std::map<uint32_t, uint32_t> mNewConstants; // unsigned value -> constant made here
    std::map<uint32_t, Checked> mChecked;       // by variable
    std::map<uint32_t, uint32_t> mLoadedImages; // loaded image -> its variable
    std::vector<uint32_t> mUsed;                // variables checked somewhere, in order of first check
    std::vector<uint32_t> mGlobals;             // types, constants and variables added
    std::vector<uint32_t> mInterface;           // variables added
};

} // namespace

bool AddBoundsChecks(std::vector<uint32_t>& ioWords, ShaderInfo const& inInfo, uint32_t inReportSet)
{
    if (ioWords.size() < 5)
        return false;
    std::vector<uint32_t> checked;
    if (!Instrumenter(ioWords, inInfo).Run(inReportSet, checked))
        return false;
    ioWords = std::move(checked);
    return true;
}

} // namespace KorrinD3D12
