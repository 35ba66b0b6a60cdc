// The build's kernel steps, after the C preprocessor has expanded a module:
//   opencl <in> <out>                   OpenCL C text with the half-float conditionals restored
//   hlsl <in> <folder> <glslang> <cache>
//                                       one compute shader per kernel: <folder>/<Kernel>-cs.cso
//   depfile <depfile> <folder>          the depfile's relative inputs made absolute, from <folder>
//   cached <cache> <out> <depfile> <tool>... -- <command>...
//                                       runs the command that writes <out>, unless the cache holds what
//                                       it wrote from the same tools and the same files of the depfile
//   ptx <in> <out> <module>             nvcc's PTX with the module's texture references declared
//   embed <out.cpp> <module>=<text>...  the registry of OpenCL texts compiled into the library
// Directives that the kernel headers leave for a later compiler arrive as __KR_DIRECTIVE__(...).
// The cache folder is shared by build trees: an entry is named by the digest of the executables that made
// it and of what they read, and is written under another name and renamed once whole, so that a build
// never takes one in part.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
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

pid_t Start(std::vector<std::string> const& inArguments)
{
    std::vector<char*> argv;
    for (std::string const& argument : inArguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t process = 0;
    if (posix_spawnp(&process, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("cannot run " + inArguments[0]);
    return process;
}

// Runs every command, as many at a time as the processor has threads; the names of those that failed.
std::vector<std::string> RunAll(std::vector<std::pair<std::string, std::vector<std::string>>> const& inCommands)
{
    size_t const jobs = std::max(1u, std::thread::hardware_concurrency());
    std::map<pid_t, std::string> running;
    std::vector<std::string> failed;
    auto const waitForOne = [&] {
        int status = 0;
        pid_t const process = waitpid(-1, &status, 0);
        auto const found = running.find(process);
        if (found == running.end())
            throw std::runtime_error("lost a child process");
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            failed.push_back(found->second);
        running.erase(found);
    };
    for (auto const& [name, arguments] : inCommands) {
        if (running.size() == jobs)
            waitForOne();
        running.emplace(Start(arguments), name);
    }
    while (!running.empty())
        waitForOne();
    return failed;
}

// A 64-bit FNV-1a digest of inBytes, continuing inDigest.
constexpr std::uint64_t kDigestStart = 14695981039346656037ull;
std::uint64_t Digest(std::string_view inBytes, std::uint64_t inDigest = kDigestStart)
{
    for (unsigned char byte : inBytes)
        inDigest = (inDigest ^ byte) * 1099511628211ull;
    return inDigest;
}

// The cache entry of a digest, and the name it is written under before it is whole.
std::string EntryName(std::uint64_t inDigest)
{
    char name[17];
    std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(inDigest));
    return name;
}

std::filesystem::path PartName(std::filesystem::path const& inEntry)
{
    return inEntry.string() + ".part" + std::to_string(getpid());
}

// Copies the named shaders from inFrom to inTo; false when one is missing from inFrom.
bool CopyShaders(std::vector<std::string> const& inKernels, std::filesystem::path const& inFrom,
                 std::filesystem::path const& inTo)
{
    for (std::string const& kernel : inKernels) {
        std::error_code error;
        std::filesystem::copy_file(inFrom / (kernel + "-cs.cso"), inTo / (kernel + "-cs.cso"),
                                   std::filesystem::copy_options::overwrite_existing, error);
        if (error)
            return false;
    }
    return true;
}

void OpenCL(std::filesystem::path const& inInput, std::filesystem::path const& inOutput)
{
    WriteText(inOutput, RestoreDirectives(ReadText(inInput)));
}

// The shaders go to inFolder; the processed text to inInput without its ".i", once every kernel compiled.
// The cache entry is a folder of every shader of the module, named by glslang's executable, its arguments
// and the text.
void Hlsl(std::filesystem::path const& inInput, std::filesystem::path const& inFolder, std::string const& inGlslang,
          std::filesystem::path const& inCache)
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
    std::vector<std::string> kernels;
    std::regex const entryPattern("#ifdef KR_ENTRY_([A-Za-z0-9_]+)");
    for (std::sregex_iterator it(text.begin(), text.end(), entryPattern), end; it != end; ++it)
        kernels.push_back((*it)[1]);

    std::vector<std::string> const flags = {"-D", "-V", "-S", "comp", "--quiet"};
    std::uint64_t digest = Digest(ReadText(inGlslang));
    for (std::string const& flag : flags)
        digest = Digest(flag + '\0', digest);
    std::filesystem::path const entry = inCache / EntryName(Digest(text, digest));
    if (CopyShaders(kernels, entry, inFolder)) {
        std::filesystem::rename(draft, source);
        return;
    }
    std::vector<std::pair<std::string, std::vector<std::string>>> commands;
    for (std::string const& kernel : kernels) {
        std::vector<std::string> command = {inGlslang};
        command.insert(command.end(), flags.begin(), flags.end());
        command.insert(command.end(), {"-e", kernel, "-DKR_ENTRY_" + kernel, "-o",
                                       (inFolder / (kernel + "-cs.cso")).string(), draft.string()});
        commands.push_back({kernel, command});
    }
    if (std::vector<std::string> const failed = RunAll(commands); !failed.empty())
        throw std::runtime_error("glslang failed on kernel " + failed.front());
    std::filesystem::path const part = PartName(entry);
    std::filesystem::create_directories(part);
    std::error_code error;
    if (CopyShaders(kernels, inFolder, part))
        std::filesystem::rename(part, entry, error);
    std::filesystem::remove_all(part, error);
    std::filesystem::rename(draft, source);
}

// The files that a make-style depfile names after its target's colon.
std::vector<std::filesystem::path> DepfileInputs(std::filesystem::path const& inDepfile)
{
    std::string text = ReadText(inDepfile);
    size_t const colon = text.find(": ");
    if (colon == std::string::npos)
        throw std::runtime_error("no target in " + inDepfile.string());
    std::vector<std::filesystem::path> inputs;
    std::string word;
    for (size_t at = colon + 2; at <= text.size(); ++at) {
        char const c = at < text.size() ? text[at] : ' ';
        if (c == '\\' && at + 1 < text.size() && text[at + 1] != '\n' && text[at + 1] != '\r')
            word += text[++at];
        else if (c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\\') {
            if (!word.empty())
                inputs.push_back(word);
            word.clear();
        } else
            word += c;
    }
    return inputs;
}

// The preprocessors are given the module's source relative to the checkout, so that what they write does
// not depend on where it lies, and they name it so in the depfile; the build tool would look for it in the
// build tree, find nothing and run the step again at every build.
void AbsoluteDepfile(std::filesystem::path const& inDepfile, std::filesystem::path const& inFolder)
{
    std::string const text = ReadText(inDepfile);
    std::string out = text.substr(0, text.find(": ") + 1);
    for (std::filesystem::path const& input : DepfileInputs(inDepfile)) {
        std::string const name = (input.is_absolute() ? input : inFolder / input).lexically_normal().string();
        out += " \\\n ";
        for (char const c : name)
            out += c == ' ' ? std::string("\\ ") : std::string(1, c);
    }
    WriteText(inDepfile, out + "\n");
}

// The entry is named by the tools' executables, the command (its output named alike in every tree) and
// every file of the depfile, by name and contents.
void Cached(std::filesystem::path const& inCache, std::filesystem::path const& inOutput,
            std::filesystem::path const& inDepfile, std::vector<std::string> const& inTools,
            std::vector<std::string> const& inCommand)
{
    std::uint64_t digest = kDigestStart;
    for (std::string const& tool : inTools)
        digest = Digest(ReadText(tool), digest);
    for (std::string const& argument : inCommand)
        digest = Digest((argument == inOutput.string() ? "<output>" : argument) + '\0', digest);
    for (std::filesystem::path const& input : DepfileInputs(inDepfile))
        digest = Digest(ReadText(input), Digest(input.string(), digest));
    std::filesystem::path const entry = inCache / EntryName(digest);
    std::error_code error;
    if (std::filesystem::copy_file(entry, inOutput, std::filesystem::copy_options::overwrite_existing, error))
        return;
    if (std::vector<std::string> const failed = RunAll({{inCommand.front(), inCommand}}); !failed.empty())
        throw std::runtime_error(failed.front() + " failed");
    std::filesystem::create_directories(inCache);
    std::filesystem::path const part = PartName(entry);
    std::filesystem::copy_file(inOutput, part, std::filesystem::copy_options::overwrite_existing, error);
    if (!error)
        std::filesystem::rename(part, entry, error);
    std::filesystem::remove(part, error);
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
                       "#include \"opencl/OpenCLModuleSources.h\"\n\nnamespace KR {\nnamespace {\n\n";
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
        else if (arguments.size() == 5 && arguments[0] == "hlsl")
            Hlsl(arguments[1], arguments[2], arguments[3], arguments[4]);
        else if (arguments.size() == 3 && arguments[0] == "depfile")
            AbsoluteDepfile(arguments[1], arguments[2]);
        else if (arguments.size() == 4 && arguments[0] == "ptx")
            Ptx(arguments[1], arguments[2], arguments[3]);
        else if (auto const separator = std::find(arguments.begin(), arguments.end(), "--");
                 arguments.size() >= 4 && arguments[0] == "cached" && separator - arguments.begin() >= 4 &&
                 separator + 1 != arguments.end())
            Cached(arguments[1], arguments[2], arguments[3], std::vector<std::string>(arguments.begin() + 4, separator),
                   std::vector<std::string>(separator + 1, arguments.end()));
        else if (arguments.size() >= 2 && arguments[0] == "embed")
            Embed(arguments[1], std::vector<std::string>(arguments.begin() + 2, arguments.end()));
        else
            throw std::runtime_error("usage: opencl | hlsl | depfile | cached | ptx | embed (see the source)");
    } catch (std::exception const& error) {
        std::cerr << "korrin-kernel-tool: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
