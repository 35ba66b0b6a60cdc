/*
 * Turns PTX text into the kernels, variables and texture references that the driver needs, without
 * interpreting any instructions. The text is first cut into tokens, then Parser walks them once,
 * picks out declarations outside braces and skips the kernel bodies. The name of the CPU build is
 * read separately from the raw text, because it stands in a comment that the tokens no longer
 * contain. Parsing stops at the first error, and ParsePtx hands over a module only when there was
 * none.
 */
#include "Ptx.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace KorrinCuda {
namespace {

constexpr std::string_view kCpuModuleTag = "//! cpu-module:";

// The dot keeps directives such as .param whole, and the signs keep numbers such as -1 or 1e-5 in
// one token.
bool IsWordCharacter(char inCharacter)
{
    return std::isalnum(static_cast<unsigned char>(inCharacter)) || std::strchr("_.$%-+", inCharacter) != nullptr;
}

// Words and single punctuation characters, without comments and strings.
std::vector<std::string> Tokenize(std::string_view inText)
{
    std::vector<std::string> tokens;
    for (size_t i = 0; i < inText.size();) {
        char c = inText[i];
        // Comments and strings are tested before words and punctuation, so braces or directives
        // inside them never reach the parser. One left open swallows the rest of the text.
        if (inText.substr(i, 2) == "//") {
            i = std::min(inText.size(), inText.find('\n', i));
        } else if (inText.substr(i, 2) == "/*") {
            size_t end = inText.find("*/", i + 2);
            i = end == std::string_view::npos ? inText.size() : end + 2;
        } else if (c == '"') {
            size_t end = inText.find('"', i + 1);
            i = end == std::string_view::npos ? inText.size() : end + 1;
        } else if (IsWordCharacter(c)) {
            size_t start = i;
            while (i < inText.size() && IsWordCharacter(inText[i]))
                ++i;
            tokens.emplace_back(inText.substr(start, i - start));
        } else {
            if (!std::isspace(static_cast<unsigned char>(c)))
                tokens.emplace_back(1, c);
            ++i;
        }
    }
    return tokens;
}

// Bytes of a type, or 0 for a word that is no known type; ParseDeclaration uses the 0 to tell
// types from other attributes. No size exceeds 8, so a value always fits the 64 bits that
// ParseInitial copies from.
size_t TypeSize(std::string const& inType)
{
    static constexpr struct {
        char const* mName;
        size_t mSize;
    } kTypes[] = {{".u8", 1},  {".s8", 1},  {".b8", 1},  {".u16", 2},  {".s16", 2}, {".b16", 2},
                  {".f16", 2}, {".u32", 4}, {".s32", 4}, {".b32", 4},  {".f32", 4}, {".u64", 8},
                  {".s64", 8}, {".b64", 8}, {".f64", 8}, {".f16x2", 4}};
    for (auto const& type : kTypes)
        if (inType == type.mName)
            return type.mSize;
    return 0;
}

class Parser {
public:
    explicit Parser(std::vector<std::string> inTokens) : mTokens(std::move(inTokens)) {}

    bool Run(PtxModule& ioModule)
    {
        // Declarations count only at depth 0, which passes over kernel bodies. The braces of an
        // initializer never arrive here, since ParseVariable consumes them.
        int depth = 0;
        while (mError.empty() && mNext < mTokens.size()) {
            std::string const& token = mTokens[mNext++];
            if (token == "{" || token == "}")
                depth += token == "{" ? 1 : -1;
            else if (depth == 0 && token == ".entry")
                ParseEntry(ioModule);
            else if (depth == 0 && (token == ".global" || token == ".const"))
                ParseVariable(ioModule);
        }
        return mError.empty();
    }

    std::string const& Error() const { return mError; }

private:
    // Yields an empty string past the last token, so callers can compare without a bounds check.
    std::string const& Peek() const
    {
        static std::string const sEnd;
        return mNext < mTokens.size() ? mTokens[mNext] : sEnd;
    }

    // Taking past the end records an error, which is what ends the loops that test mError.
    std::string Take()
    {
        std::string token = Peek();
        if (mNext < mTokens.size())
            ++mNext;
        else
            Fail("unexpected end of text");
        return token;
    }

    void Expect(char const* inToken)
    {
        if (Take() != inToken)
            Fail(std::string("expected ") + inToken);
    }

    // Keeps the first error, as later ones may only follow from it.
    void Fail(std::string inError)
    {
        if (mError.empty())
            mError = std::move(inError);
    }

    // Base 0 accepts decimal, 0x and octal forms. The whole token must be a number, so 16abc is
    // refused.
    size_t Number(std::string const& inText)
    {
        char* end = nullptr;
        unsigned long long value = std::strtoull(inText.c_str(), &end, 0);
        if (inText.empty() || *end != '\0')
            Fail("expected a number, found '" + inText + "'");
        return size_t(value);
    }

    // A declaration's attributes, type, name and element count: the part that .param and .global share.
    void ParseDeclaration(std::string& outName, size_t& outSize, size_t& outAlign, std::string& outType)
    {
        size_t align = 0;
        // Attributes come in any order, and words that are neither .align nor a type are skipped.
        while (mError.empty() && !Peek().empty() && Peek()[0] == '.') {
            std::string word = Take();
            if (word == ".align")
                align = Number(Take());
            else if (TypeSize(word) != 0 || word == ".texref")
                outType = word;
        }
        outName = Take();
        size_t count = 1;
        while (Peek() == "[") {
            Take();
            // Dimensions multiply: .f32 m[4][8] gives 32 elements and 128 bytes. Empty brackets
            // make the count, and so the size, 0.
            count *= Peek() == "]" ? 0 : Number(Take());
            Expect("]");
        }
        size_t element = TypeSize(outType);
        if (element == 0 && outType != ".texref")
            Fail("declaration " + outName + " has no type");
        outSize = element * count;
        // Without .align the element's own size applies. The result is at least 1, also for
        // .texref with its element size of 0, and ParseEntry divides by it.
        outAlign = align != 0 ? align : std::max<size_t>(element, 1);
        if ((outAlign & (outAlign - 1)) != 0)
            Fail("alignment of " + outName + " is not a power of two");
    }

    void ParseEntry(PtxModule& ioModule)
    {
        PtxEntry entry;
        entry.mName = Take();
        if (Peek() == "(") {
            Take();
            while (mError.empty() && Peek() != ")") {
                if (Take() != ".param")
                    Fail("expected .param in " + entry.mName);
                PtxParameter parameter;
                std::string type;
                ParseDeclaration(parameter.mName, parameter.mSize, parameter.mAlign, type);
                // Rounds the end of the previous parameter up to this one's alignment. For .u32,
                // .u64, .u32 the offsets are 0, 8 and 16, and the block ends at 20 without padding
                // behind it.
                parameter.mOffset = (entry.mSize + parameter.mAlign - 1) / parameter.mAlign * parameter.mAlign;
                entry.mSize = parameter.mOffset + parameter.mSize;
                entry.mParameters.push_back(parameter);
                if (Peek() == ",")
                    Take();
            }
            Expect(")");
        }
        ioModule.mEntries.push_back(std::move(entry));
    }

    void ParseVariable(PtxModule& ioModule)
    {
        PtxVariable variable;
        std::string type;
        ParseDeclaration(variable.mName, variable.mSize, variable.mAlign, type);
        if (type == ".texref") {
            ioModule.mTexRefs.push_back(variable.mName);
        } else {
            if (Peek() == "=") {
                Take();
                ParseInitial(variable, TypeSize(type), type == ".f32" || type == ".f64");
            }
            ioModule.mVariables.push_back(std::move(variable));
        }
        Expect(";");
    }

    // Nested braces are flattened: values are stored one after another in the order they are
    // written. The bytes start as zero, so .u32 a[4] = {1, 2} leaves bytes 8 to 15 zero.
    void ParseInitial(PtxVariable& ioVariable, size_t inElement, bool inFloat)
    {
        ioVariable.mInitial.assign(ioVariable.mSize, std::byte{0});
        size_t at = 0;
        int depth = 0;
        // The body runs once before depth is tested, so a scalar without braces takes exactly one
        // value.
        do {
            std::string token = Take();
            if (token == "{" || token == "}") {
                depth += token == "{" ? 1 : -1;
            } else if (token != ",") {
                if (at + inElement > ioVariable.mSize)
                    return Fail("initializer of " + ioVariable.mName + " is too long");
                uint64_t bits = ValueBits(token, inElement, inFloat);
                std::memcpy(ioVariable.mInitial.data() + at, &bits, inElement); // little-endian, as the host
                at += inElement;
            }
        } while (mError.empty() && depth > 0);
    }

    // Hexadecimal float bits (0f..., 0d...), integers, or decimal floats for float variables.
    uint64_t ValueBits(std::string const& inToken, size_t inElement, bool inFloat)
    {
        // The digits are the value's bits, not its magnitude: 0f3F800000 is the float 1.0.
        if (inToken.size() > 2 && inToken[0] == '0' && (inToken[1] == 'f' || inToken[1] == 'd'))
            return std::strtoull(inToken.c_str() + 2, nullptr, 16);
        if (inFloat && inToken.find_first_of(".eE") != std::string::npos) {
            double value = std::strtod(inToken.c_str(), nullptr);
            uint64_t bits = 0;
            if (inElement == 4) {
                // Narrowed first, because a 4-byte variable needs the bits of a float: 1.5 gives
                // 0x3FC00000, not half of a double's pattern.
                float single = float(value);
                std::memcpy(&bits, &single, 4);
            } else {
                std::memcpy(&bits, &value, 8);
            }
            return bits;
        }
        return uint64_t(std::strtoll(inToken.c_str(), nullptr, 0));
    }

    std::vector<std::string> mTokens;
    size_t mNext = 0;
    std::string mError;
};

// Returns the rest of the line behind the first tag, without spaces and tabs around it, or an
// empty string when the tag is missing or nothing follows it.
std::string CpuModuleName(std::string_view inText)
{
    size_t at = inText.find(kCpuModuleTag);
    if (at == std::string_view::npos)
        return {};
    std::string_view rest = inText.substr(at + kCpuModuleTag.size());
    rest = rest.substr(0, rest.find_first_of("\r\n"));
    size_t first = rest.find_first_not_of(" \t");
    size_t last = rest.find_last_not_of(" \t");
    return first == std::string_view::npos ? std::string{} : std::string(rest.substr(first, last - first + 1));
}

} // namespace

bool ParsePtx(std::string_view inText, PtxModule& outModule, std::string& outError)
{
    PtxModule module;
    module.mCpuModule = CpuModuleName(inText);
    Parser parser(Tokenize(inText));
    if (!parser.Run(module)) {
        outError = parser.Error();
        return false;
    }
    // Reached only after success, so a failed parse leaves outModule untouched.
    outModule = std::move(module);
    return true;
}

} // namespace KorrinCuda
