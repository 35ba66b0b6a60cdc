/*
 * Reads a SPIR-V compute module word by word to find its entry point, its thread-group size and
 * the resources it binds, and can rewrite its constant buffers as storage buffers. ReflectShader
 * walks the instructions once, filling maps keyed by id, and classifies the global variables after
 * the walk, when the names, decorations and types they refer to are all known.
 * ConstantBuffersAsStorageBuffers edits the words in place and relies on ReflectShader having
 * accepted them first, since it does not repeat the length checks.
 */
#include "Spirv.h"
#include "SpirvCodes.h"

#include <cstring>
#include <map>

namespace KorrinD3D12 {
namespace {

using namespace spirv;

constexpr uint32_t kMagic = 0x07230203;

// Ends at the first NUL, or takes all words when there is none. SPIR-V pads a string to whole
// words, so "main" with its NUL fills two.
std::string Literal(uint32_t const* inWords, size_t inCount)
{
    std::string text(reinterpret_cast<char const*>(inWords), inCount * 4);
    return text.substr(0, text.find('\0'));
}

struct Decorations {
    bool mBlock = false;
    bool mBufferBlock = false;
    bool mNonWritable = false; // of any member
    // Minus one means not decorated, which keeps a missing binding apart from register 0.
    int64_t mBinding = -1;
    int64_t mSet = -1;
};

} // namespace

bool ReflectShader(void const* inBytes, size_t inSize, ShaderInfo& outInfo, std::string& outWhy)
{
    if (!inBytes || inSize < 20 || inSize % 4) {
        outWhy = "the bytecode is no SPIR-V module";
        return false;
    }
    std::vector<uint32_t> words(inSize / 4);
    // Copied so that the words are aligned, which the caller's bytes need not be.
    std::memcpy(words.data(), inBytes, inSize);
    if (words[0] != kMagic) {
        outWhy = "the bytecode is no SPIR-V module";
        return false;
    }
    ShaderInfo info;
    uint32_t entry = 0;
    std::map<uint32_t, Decorations> decorations;
    std::map<uint32_t, std::string> names;
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> pointers; // id -> (storage class, pointee)
    std::map<uint32_t, uint32_t> images;                        // id -> Sampled operand
    std::map<uint32_t, bool> structs, arrays, samplers;
    std::vector<std::pair<uint32_t, uint32_t>> variables; // (id, pointer type)
    std::map<uint32_t, uint32_t> roots;                   // pointer or loaded image -> the variable it comes from
    std::map<uint32_t, bool> written;                     // variables
    uint32_t last = 0;                                    // the last instruction's opcode
    // The first five words are the header. Each instruction then starts with a word that holds its
    // length, itself included, in the high half and the opcode in the low half: 0x0004003B is
    // opcode 59 with four words.
    for (size_t at = 5; at < words.size();) {
        uint32_t const opcode = words[at] & 0xFFFF;
        uint32_t const count = words[at] >> 16;
        // A zero length would keep the loop at the same word forever.
        if (count == 0 || at + count > words.size()) {
            outWhy = "the SPIR-V module is cut short";
            return false;
        }
        uint32_t const* const operands = &words[at + 1];
        switch (opcode) {
        case kOpName:
            names[operands[0]] = Literal(operands + 1, count - 2);
            break;
        case kOpEntryPoint:
            if (operands[0] == kExecutionModelGLCompute && info.mEntryPoint.empty()) {
                entry = operands[1];
                // The ids of the interface variables follow the name in the same instruction;
                // Literal leaves them out by stopping at the NUL.
                info.mEntryPoint = Literal(operands + 2, count - 3);
            }
            break;
        case kOpExecutionMode:
            if (operands[0] == entry && operands[1] == kExecutionModeLocalSize && count >= 6)
                std::memcpy(info.mLocalSize, operands + 2, sizeof(info.mLocalSize));
            break;
        case kOpDecorate:
            if (operands[1] == kDecorationBlock)
                decorations[operands[0]].mBlock = true;
            else if (operands[1] == kDecorationBufferBlock)
                decorations[operands[0]].mBufferBlock = true;
            else if (operands[1] == kDecorationBinding)
                decorations[operands[0]].mBinding = operands[2];
            else if (operands[1] == kDecorationDescriptorSet)
                decorations[operands[0]].mSet = operands[2];
            break;
        case kOpMemberDecorate:
            if (operands[2] == kDecorationNonWritable)
                decorations[operands[0]].mNonWritable = true;
            break;
        case kOpTypeImage:
            images[operands[0]] = operands[6];
            break;
        case kOpTypeSampler:
            samplers[operands[0]] = true;
            break;
        case kOpTypeArray:
        case kOpTypeRuntimeArray:
            arrays[operands[0]] = true;
            break;
        case kOpTypeStruct:
            structs[operands[0]] = true;
            break;
        case kOpTypePointer:
            pointers[operands[0]] = {operands[1], operands[2]};
            break;
        case kOpVariable:
            variables.push_back({operands[1], operands[0]});
            roots[operands[1]] = operands[1];
            break;
        case kOpLoad:
        case kOpAccessChain:
        case kOpInBoundsAccessChain:
        case kOpPtrAccessChain:
        case kOpCopyObject:
            // Passes the origin on: if id 20 is an access chain into variable 10, a store through
            // 20 marks 10 as written.
            if (count >= 4 && roots.count(operands[2]))
                roots[operands[1]] = roots[operands[2]];
            break;
        case kOpStore:
        case kOpCopyMemory:
        case kOpImageWrite:
        case kOpAtomicStore:
            if (roots.count(operands[0]))
                written[roots[operands[0]]] = true;
            break;
        case kOpFunctionCall:
            // Arguments start at operand 3, after the result type, the result id and the callee.
            // The callee is not followed, so an argument counts as written.
            for (uint32_t i = 3; i + 1 < count; ++i)
                if (roots.count(operands[i]))
                    written[roots[operands[i]]] = true;
            break;
        default:
            if (opcode >= kOpAtomicExchange && opcode <= kOpAtomicXor && count >= 4 && roots.count(operands[2]))
                written[roots[operands[2]]] = true;
            break;
        }
        last = opcode;
        at += count;
    }
    // A cut between two instructions passes the length check above; a whole compute module ends
    // with the end of a function.
    if (last != kOpFunctionEnd) {
        outWhy = "the SPIR-V module is cut short";
        return false;
    }
    if (info.mEntryPoint.empty()) {
        outWhy = "the module has no compute entry point";
        return false;
    }
    for (auto const& [id, pointerType] : variables) {
        auto const& [storage, pointee] = pointers[pointerType];
        // Inputs, workgroup and private variables are skipped, since they take no register.
        if (storage != kStorageUniformConstant && storage != kStorageUniform && storage != kStorageStorageBuffer)
            continue;
        Decorations const& variable = decorations[id];
        Decorations const& type = decorations[pointee];
        ShaderBinding binding;
        binding.mName = names[id];
        binding.mSet = static_cast<uint32_t>(std::max<int64_t>(variable.mSet, 0));
        binding.mBinding = static_cast<uint32_t>(std::max<int64_t>(variable.mBinding, 0));
        binding.mWritten = written.count(id) != 0;
        if (variable.mBinding < 0) {
            outWhy = "the resource '" + binding.mName + "' has no register";
            return false;
        }
        // The storage test comes first because structs in the StorageBuffer class carry Block too
        // and would otherwise pass for constant buffers. BufferBlock in the Uniform class is the
        // older form of a storage buffer.
        if (structs.count(pointee) && (type.mBufferBlock || storage == kStorageStorageBuffer))
            binding.mKind = type.mNonWritable ? ShaderBinding::kReadOnlyBuffer : ShaderBinding::kStorageBuffer;
        else if (structs.count(pointee) && type.mBlock)
            binding.mKind = ShaderBinding::kUniformBuffer;
        else if (images.count(pointee) && images[pointee] == 1)
            binding.mKind = ShaderBinding::kSampledImage;
        else if (images.count(pointee) && images[pointee] == 2)
            binding.mKind = ShaderBinding::kStorageImage;
        else if (samplers.count(pointee))
            binding.mKind = ShaderBinding::kSampler;
        if (binding.mKind == ShaderBinding::kUnsupported || arrays.count(pointee)) {
            outWhy = "the resource '" + binding.mName +
                     "' is of a kind the driver does not run (it runs structured buffers, constant buffers, 2D "
                     "textures and samplers, one per register)";
            return false;
        }
        info.mBindings.push_back(binding);
    }
    outInfo = std::move(info);
    return true;
}

void ConstantBuffersAsStorageBuffers(std::vector<uint32_t>& ioWords)
{
    std::map<uint32_t, bool> uniformBlocks; // struct ids that Uniform-class pointers point to
    // Decorations come before the types in a module, so a first pass has to collect the struct ids
    // before the second can change any decoration.
    for (size_t at = 5; at < ioWords.size() && (ioWords[at] >> 16) != 0; at += ioWords[at] >> 16)
        if ((ioWords[at] & 0xFFFF) == kOpTypePointer && ioWords[at + 2] == kStorageUniform)
            uniformBlocks[ioWords[at + 3]] = true;
    // Just one word changes per decoration, so no instruction moves. Blocks that no Uniform
    // pointer names, such as those of push constants, keep theirs.
    for (size_t at = 5; at < ioWords.size() && (ioWords[at] >> 16) != 0; at += ioWords[at] >> 16)
        if ((ioWords[at] & 0xFFFF) == kOpDecorate && ioWords[at + 2] == kDecorationBlock &&
            uniformBlocks.count(ioWords[at + 1]))
            ioWords[at + 2] = kDecorationBufferBlock;
}

} // namespace KorrinD3D12
