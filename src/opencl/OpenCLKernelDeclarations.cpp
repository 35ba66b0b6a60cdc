/*
 * Finds the kernel names in OpenCL C text without a full parser. DeclaredOpenCLKernels feeds the
 * pieces character by character to one DeclarationScanner, which skips comments, literals and
 * directives and gathers words from the rest. Each finished word moves a small state machine from
 * "kernel" to "void" to the name, and Finish hands over the collected set.
 */
#include "opencl/OpenCLKernelDeclarations.h"

namespace KR {
namespace {

bool IsWordCharacter(char inCharacter)
{
    return (inCharacter >= 'a' && inCharacter <= 'z') || (inCharacter >= 'A' && inCharacter <= 'Z') ||
           (inCharacter >= '0' && inCharacter <= '9') || inCharacter == '_';
}

// Reads the text one character at a time, so that a word or a comment may run on into the next piece.
class DeclarationScanner {
public:
    void Feed(char inCharacter)
    {
        switch (mState) {
        case State::Code:
            inCharacter = Code(inCharacter);
            break;
        case State::LineComment:
        case State::Directive:
            // A backslash directly before the line break continues the comment or directive on the
            // next line, as in C.
            if (inCharacter == '\n' && mPrevious != '\\')
                mState = State::Code, mLineStart = true;
            break;
        case State::BlockComment:
            // The closing slash is remembered as a blank; otherwise a slash or star right after
            // the comment would seem to open another one.
            if (inCharacter == '/' && mPrevious == '*')
                mState = State::Code, inCharacter = ' ';
            break;
        case State::Literal:
            if (inCharacter == mQuote && !mEscaped)
                mState = State::Code;
            // A backslash that is itself escaped does not escape what follows: after two
            // backslashes the flag is false again, and the next quote ends the literal.
            mEscaped = !mEscaped && inCharacter == '\\';
            break;
        }
        mPrevious = inCharacter;
    }

    std::set<std::string> Finish()
    {
        // The text may end in the middle of a word, with no later character to close it. The set
        // is moved out, so the scanner is finished after this call.
        EndWord();
        return std::move(mKernels);
    }

private:
    enum class State { Code, LineComment, BlockComment, Directive, Literal };
    // Where a declaration stands: after its "kernel", after its "void", or nowhere.
    enum class Step { None, Kernel, Void };

    // What the next character is read after: a comment's opening "*" counts as a blank.
    char Code(char inCharacter)
    {
        if (IsWordCharacter(inCharacter)) {
            mWord += inCharacter;
            mLineStart = false;
            return inCharacter;
        }
        // Runs before the parenthesis handling below, so in "Blur(" the name is judged at depth 0,
        // ahead of its own parenthesis.
        EndWord();
        if (inCharacter == '/' && mPrevious == '/') {
            mState = State::LineComment;
        } else if (inCharacter == '*' && mPrevious == '/') {
            mState = State::BlockComment;
            inCharacter = ' '; // so that "/*/" does not end the comment
        } else if (inCharacter == '#' && mLineStart) {
            mState = State::Directive;
        } else if (inCharacter == '"' || inCharacter == '\'') {
            mState = State::Literal, mQuote = inCharacter, mEscaped = false;
        } else if (inCharacter == '(') {
            ++mDepth;
        } else if (inCharacter == ')') {
            mDepth = mDepth > 0 ? mDepth - 1 : 0;
        } else if (inCharacter == ';' || inCharacter == '{' || inCharacter == '}') {
            // A declaration cannot run past these characters, so a "kernel" without its "void" and
            // name is given up here.
            mStep = Step::None, mDepth = 0;
        }
        if (inCharacter == '\n')
            mLineStart = true;
        else if (inCharacter != ' ' && inCharacter != '\t' && inCharacter != '\r')
            mLineStart = false;
        return inCharacter;
    }

    void EndWord()
    {
        if (mWord.empty())
            return;
        std::string const word = std::move(mWord);
        mWord.clear();
        if (word[0] >= '0' && word[0] <= '9')
            return;
        // In "kernel void __attribute__((hint(int))) Blur(" the words inside the attribute end at
        // depth 2 or 3 and are passed over; Blur ends at depth 0 and is recorded. The step then
        // returns to None, so parameter names are not taken for kernels.
        if (word == "__kernel" || word == "kernel")
            mStep = Step::Kernel, mDepth = 0;
        else if (mStep == Step::Kernel && word == "void")
            mStep = Step::Void;
        else if (mStep == Step::Void && mDepth == 0 && word != "__attribute__")
            mKernels.insert(word), mStep = Step::None;
    }

    State mState = State::Code;
    Step mStep = Step::None;
    std::string mWord;
    std::set<std::string> mKernels;
    int mDepth = 0; // of parentheses since the declaration's "kernel"
    char mPrevious = '\n';
    char mQuote = 0;
    bool mEscaped = false;
    bool mLineStart = true;
};

} // namespace

std::set<std::string> DeclaredOpenCLKernels(std::vector<std::string> const& inPieces)
{
    // One scanner serves all pieces, since its state has to carry over: "ker" at the end of one
    // and "nel" at the start of the next form a single word.
    DeclarationScanner scanner;
    for (std::string const& piece : inPieces)
        for (char const character : piece)
            scanner.Feed(character);
    return scanner.Finish();
}

} // namespace KR
