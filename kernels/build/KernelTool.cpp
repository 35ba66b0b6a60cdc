// The build's kernel steps, after the C preprocessor has expanded a module:
//   opencl <in> <out>                   OpenCL C text with the half-float conditionals restored
//   hlsl <in> <folder> <glslang>        one compute shader per kernel: <folder>/<Kernel>-cs.cso
//   ptx <in> <out> <module>             nvcc's PTX with the module's texture references declared
//   embed <out.cpp> <module>=<text>...  the registry of OpenCL texts compiled into the library
// Directives that the kernel headers leave for a later compiler arrive as __KR_DIRECTIVE__(...).

#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

std::string ReadText(std::filesystem::path const& inPath)
{
    std::ifstream stream(inPath, std::ios::binary);
    if (!stream)
        throw std::runtime_error("cannot read " + inPath.string());
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

void WriteText(std::filesystem::path const& inPath, std::string const& inText)
{
    std::ofstream stream(inPath, std::ios::binary | std::ios::trunc);
    stream << inText;
    if (!stream)
        throw std::runtime_error("cannot write " + inPath.string());
}

// Every __KR_DIRECTIVE__(text) becomes the line "#text".
std::string RestoreDirectives(std::string const& inText)
{
    static std::string const kMarker = "__KR_DIRECTIVE__(";
    std::string text;
    size_t at = 0;
    for (size_t found; (found = inText.find(kMarker, at)) != std::string::npos;) {
        size_t const start = found + kMarker.size();
        size_t end = start;
        for (int depth = 1; end < inText.size() && depth > 0; ++end)
            depth += inText[end] == '(' ? 1 : (inText[end] == ')' ? -1 : 0);
        if (end > inText.size() || inText[end - 1] != ')')
            throw std::runtime_error("unbalanced directive marker");
        text.append(inText, at, found - at);
        text += "\n#" + inText.substr(start, end - 1 - start) + "\n";
        at = end;
    }
    return text + inText.substr(at);
}

int Run(std::vector<std::string> const& inArguments)
{
    std::vector<char*> argv;
    for (std::string const& argument : inArguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t process = 0;
    if (posix_spawnp(&process, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("cannot run " + inArguments[0]);
    int status = 0;
    waitpid(process, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

void OpenCL(std::filesystem::path const& inInput, std::filesystem::path const& inOutput)
{
    WriteText(inOutput, RestoreDirectives(ReadText(inInput)));
}

// The shaders go to inFolder; the processed text to inInput without its ".i", once every kernel compiled.
void Hlsl(std::filesystem::path const& inInput, std::filesystem::path const& inFolder, std::string const& inGlslang)
{
    std::string const text = RestoreDirectives(ReadText(inInput));
    std::filesystem::path source = inInput;
    source.replace_extension();
    std::filesystem::path const draft = source.string() + ".draft";
    WriteText(draft, text);
    std::filesystem::create_directories(inFolder);
    for (auto const& entry : std::filesystem::directory_iterator(inFolder))
        if (entry.path().extension() == ".cso")
            std::filesystem::remove(entry.path());
    std::regex const entryPattern("#ifdef KR_ENTRY_([A-Za-z0-9_]+)");
    for (std::sregex_iterator it(text.begin(), text.end(), entryPattern), end; it != end; ++it) {
        std::string const kernel = (*it)[1];
        std::filesystem::path const shader = inFolder / (kernel + "-cs.cso");
        if (Run({inGlslang, "-D", "-V", "-S", "comp", "--quiet", "-e", kernel, "-DKR_ENTRY_" + kernel, "-o",
                 shader.string(), draft.string()}) != 0)
            throw std::runtime_error("glslang failed on kernel " + kernel);
    }
    std::filesystem::rename(draft, source);
}

// nvcc leaves the texture references that tex.2d names undeclared; they go after .address_size.
void Ptx(std::filesystem::path const& inInput, std::filesystem::path const& inOutput, std::string const& inModule)
{
    std::string const text = ReadText(inInput);
    std::set<std::string> textures;
    std::regex const fetchPattern(R"(tex\.2d\.[a-z0-9.]+\s+\{[^}]*\},\s*\[([A-Za-z_][A-Za-z0-9_]*),)");
    for (std::sregex_iterator it(text.begin(), text.end(), fetchPattern), end; it != end; ++it)
        textures.insert((*it)[1]);
    std::string declarations;
    for (std::string const& texture : textures)
        declarations += ".global .texref " + texture + ";\n";
    size_t const addressSize = text.find(".address_size");
    size_t const lineEnd = addressSize == std::string::npos ? std::string::npos : text.find('\n', addressSize);
    if (lineEnd == std::string::npos)
        throw std::runtime_error("no .address_size in " + inInput.string());
    WriteText(inOutput, "//! cpu-module: " + inModule + "\n" + text.substr(0, lineEnd + 1) + declarations +
                            text.substr(lineEnd + 1));
}

// A C++ string literal of a piece of text.
std::string Literal(std::string_view inText)
{
    std::string literal = "\"";
    for (char c : inText) {
        switch (c) {
        case '\\':
            literal += "\\\\";
            break;
        case '"':
            literal += "\\\"";
            break;
        case '\n':
            literal += "\\n\"\n    \"";
            break;
        case '\t':
            literal += "\\t";
            break;
        default:
            literal += c;
        }
    }
    return literal + "\"";
}

// Pieces end at a line break and stay below the length that every compiler takes for one literal.
std::vector<std::string_view> Pieces(std::string_view inText)
{
    constexpr size_t kPieceLength = 12000;
    std::vector<std::string_view> pieces;
    while (!inText.empty()) {
        size_t length = std::min(inText.size(), kPieceLength);
        if (length < inText.size()) {
            size_t const lineEnd = inText.rfind('\n', length);
            length = lineEnd == std::string_view::npos || lineEnd == 0 ? length : lineEnd + 1;
        }
        pieces.push_back(inText.substr(0, length));
        inText.remove_prefix(length);
    }
    return pieces;
}

void Embed(std::filesystem::path const& inOutput, std::vector<std::string> const& inModules)
{
    std::string code = "// Generated by the build from kernels/: the OpenCL text of every module, in registry order.\n"
                       "#include \"OpenCLModuleSources.h\"\n\nnamespace KR {\nnamespace {\n\n";
    std::string calls;
    int index = 0;
    for (std::string const& module : inModules) {
        size_t const equals = module.find('=');
        std::string const key = module.substr(0, equals);
        std::string const text = ReadText(module.substr(equals + 1));
        calls += "    ioSources.AddKernel(\"" + key + "\");\n";
        for (std::string_view piece : Pieces(text)) {
            std::string const name = "kPiece" + std::to_string(index++);
            code += "char const " + name + "[] =\n    " + Literal(piece) + ";\n";
            calls += "    ioSources.AddKernelString(" + name + ");\n";
        }
    }
    code += "\n} // namespace\n\nvoid FillOpenCLModuleSources(OpenCLModuleSources& ioSources)\n{\n" + calls +
            "}\n\n} // namespace KR\n";
    WriteText(inOutput, code);
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> const arguments(argv + 1, argv + argc);
    try {
        if (arguments.size() == 3 && arguments[0] == "opencl")
            OpenCL(arguments[1], arguments[2]);
        else if (arguments.size() == 4 && arguments[0] == "hlsl")
            Hlsl(arguments[1], arguments[2], arguments[3]);
        else if (arguments.size() == 4 && arguments[0] == "ptx")
            Ptx(arguments[1], arguments[2], arguments[3]);
        else if (arguments.size() >= 2 && arguments[0] == "embed")
            Embed(arguments[1], std::vector<std::string>(arguments.begin() + 2, arguments.end()));
        else
            throw std::runtime_error("usage: opencl | hlsl | ptx | embed (see the source)");
    } catch (std::exception const& error) {
        std::cerr << "korrin-kernel-tool: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
