#pragma once
// Menu-string evaluator: turns a CAD menu macro (caret codes, ";" for Enter,
// a leading "*" for repetition, "$M=" string expressions) into the command
// text the CAD would have received. System variables and environment values
// come from the subclass, which talks to the CAD.
//
// Texts are code page 1250 bytes. Input is untrusted: nothing here fails, bad
// expressions become error texts inside the result.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

class dieselCompiler {
  public:
    // Flags of expand().
    static constexpr unsigned expandInQuotes = 0x1;     // start inside quotes
    static constexpr unsigned expandEvaluate = 0x2;     // evaluate expressions, else drop them
    static constexpr unsigned expandStopAtMenu = 0x100; // stop at "$M=" outside quotes

    // Buffer sizes, terminating zero included.
    static constexpr std::size_t workAreaSize = 1024; // the converted macro
    static constexpr std::size_t compiledSize = 2048; // the result of both passes
    static constexpr std::size_t evalSize = 1024;     // the value of EVAL

    dieselCompiler() = default;
    virtual ~dieselCompiler() = default;
    dieselCompiler(const dieselCompiler&) = delete;
    dieselCompiler& operator=(const dieselCompiler&) = delete;

    // The value of a system variable; empty when nothing is read.
    virtual std::string getVar(const std::string& name) = 0;
    // An environment value of the CAD; empty when nothing is read.
    virtual std::string getEnv(const std::string& name) = 0;

    // The command text for `macro` (at most compiledSize - 1 bytes).
    std::string compileMacro(std::string_view macro);
    // Whether the macro of the last compileMacro began with "*".
    bool isRepeat() const { return repeat_; }

    // Appends `text` to `output` (never beyond outputSize - 1 bytes in all),
    // converting quotes and expressions by `flags`; gives the position in
    // `text` where copying stopped. A zero byte ends `text`.
    std::size_t expand(std::string_view text, std::string& output, unsigned flags,
                       std::size_t outputSize = compiledSize);
    // The value of the complete expression at the start of `expression`;
    // empty when it does not start with one.
    std::string evaluate(std::string_view expression);
    // The value of the built-in function `name` (any case) for `arguments`.
    std::string callFunction(std::string_view name, std::span<const std::string> arguments);

    // Length of the complete expression ("$(" ... balanced ")") at the start
    // of `text`, or 0 when there is none.
    static std::size_t completeExpressionLength(std::string_view text);

  private:
    bool repeat_ = false;
    int evalNesting_ = 0; // EVAL inside EVAL, bounded so a self-referring value cannot exhaust the stack
};
