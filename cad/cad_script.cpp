/*
 * Turns a script text into a list of actions, in the order of its lines. loadScript reads the file
 * and hands its text to parseScript, which converts each line to CP1250, splits it at the first
 * blank into a word and its rest, and makes one ScriptAction of them with the line's number. The
 * first line it cannot understand ends the parse with nullopt, so a caller gets the whole script
 * or none of it. A script of blank lines and remarks alone succeeds with an empty list.
 * menuMacroInput is a separate step for menu macros, whose text parseScript leaves as written.
 */
#include "cad/cad_script.h"

#include "platform/os/os.h"
#include "platform/text/cp1250.h"

#include <charconv>
#include <sstream>

namespace vxcad {
namespace {

// Both characters of an escape are taken at once, so a doubled backslash before an n gives a
// backslash and an n, not a line break. A backslash before some other character, or a lone ^ or
// backslash at the end, stays as it is.
std::string unescape(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '^' && i + 1 < s.size() && (s[i + 1] == 'C' || s[i + 1] == 'c')) {
            out += '\x03';
            ++i;
        } else if (s[i] == '\\' && i + 1 < s.size() &&
                   (s[i + 1] == 'n' || s[i + 1] == 't' || s[i + 1] == '\\')) {
            out += s[i + 1] == 'n' ? '\n' : s[i + 1] == 't' ? '\t' : '\\';
            ++i;
        } else {
            out += s[i];
        }
    }
    return out;
}

} // namespace

// The backslash passes through unchanged, as it marks a pause in a macro. "^C^C_.SETENV;" becomes
// two characters 3, then _.SETENV and a line break.
std::string menuMacroInput(std::string_view macro) {
    std::string out;
    for (size_t i = 0; i < macro.size(); ++i) {
        if (macro[i] == '^' && i + 1 < macro.size() && (macro[i + 1] == 'C' || macro[i + 1] == 'c')) {
            out += '\x03';
            ++i;
        } else if (macro[i] == ';') {
            out += '\n';
        } else {
            out += macro[i];
        }
    }
    return out;
}

std::optional<std::vector<ScriptAction>> parseScript(std::string_view utf8, std::string* error) {
    std::vector<ScriptAction> out;
    std::istringstream in{std::string(utf8)};
    std::string raw;
    int lineNo = 0;
    // Captures lineNo by reference, so the message names the line being read at the time of the
    // call.
    auto fail = [&](const std::string& why) -> std::optional<std::vector<ScriptAction>> {
        if (error)
            *error = "line " + std::to_string(lineNo) + ": " + why;
        return std::nullopt;
    };
    while (std::getline(in, raw)) {
        ++lineNo;
        // getline keeps the CR of a CRLF line end, which would otherwise become part of the word
        // or its text.
        if (!raw.empty() && raw.back() == '\r')
            raw.pop_back();
        std::string line = plat::text::utf8ToCp1250(raw);
        size_t b = line.find_first_not_of(" \t");
        if (b == std::string::npos || line[b] == '#')
            continue;
        line = line.substr(b);
        // Only the first blank separates. Further blanks belong to the rest, and a tab behind the
        // word stays in the word and makes it unknown.
        auto sp = line.find(' ');
        std::string word = line.substr(0, sp);
        std::string rest = sp == std::string::npos ? "" : line.substr(sp + 1);
        ScriptAction a{ScriptAction::wait, "", 0, lineNo};
        // The whole rest has to be the number: from_chars skips no leading blanks and reports
        // overflow, so "wait 5x", "wait -5", a trailing blank and an empty rest all give nullopt.
        auto number = [&]() {
            long v = 0;
            auto r = std::from_chars(rest.data(), rest.data() + rest.size(), v);
            return r.ec == std::errc() && r.ptr == rest.data() + rest.size() && v >= 0
                       ? std::optional<long>(v)
                       : std::nullopt;
        };
        static const std::pair<const char*, ScriptAction::Kind> plain[] = {
            {"waitprompt", ScriptAction::waitPrompt}, {"waitlink", ScriptAction::waitLink},
            {"waitpolled", ScriptAction::waitPolled}, {"cancel", ScriptAction::cancel},
            {"enter", ScriptAction::enter},           {"escapeall", ScriptAction::escapeAll},
            {"minimize", ScriptAction::minimize},     {"restore", ScriptAction::restore},
            {"disable", ScriptAction::disable},       {"enable", ScriptAction::enable},
            {"close", ScriptAction::close},           {"kill", ScriptAction::kill}};
        bool done = false;
        // These words take no argument; whatever follows one on its line is ignored.
        for (auto& [name, kind] : plain)
            if (word == name) {
                a.kind = kind;
                done = true;
            }
        if (!done) {
            if (word == "wait" || word == "timeout" || word == "giveup" || word == "vanish" ||
                word == "waitgroups") {
                auto n = number();
                if (!n)
                    return fail(word == "waitgroups" ? "a number of groups expected"
                                                     : "a number of milliseconds expected");
                a.kind = word == "wait"      ? ScriptAction::wait
                         : word == "timeout" ? ScriptAction::timeout
                         : word == "giveup"  ? ScriptAction::giveUp
                         : word == "vanish"  ? ScriptAction::vanish
                                             : ScriptAction::waitGroups;
                a.number = *n;
            } else if (word == "waitfor" || word == "before" || word == "type" || word == "string") {
                a.kind = word == "waitfor"  ? ScriptAction::waitFor
                         : word == "before" ? ScriptAction::before
                         : word == "type"   ? ScriptAction::type
                                            : ScriptAction::string;
                a.text = unescape(rest);
                // type and string may have an empty text, but the two waits may not: every command
                // contains the empty text, so such a wait would tell nothing.
                if ((a.kind == ScriptAction::waitFor || a.kind == ScriptAction::before) && a.text.empty())
                    return fail(word + " needs a text");
            } else if (word == "waitvar") {
                a.kind = ScriptAction::waitVar;
                a.text = rest;
                if (rest.empty())
                    return fail("waitvar needs a variable name");
            } else if (word == "waitenv") {
                a.kind = ScriptAction::waitEnv;
                // Name and value stay together in one text. A rest that begins with a blank would
                // have an empty name.
                a.text = rest;
                if (rest.empty() || rest[0] == ' ')
                    return fail("waitenv needs a value name");
            } else if (word == "choose") {
                a.kind = ScriptAction::choose;
                a.text = unescape(rest);
            } else if (word == "menu") {
                a.kind = ScriptAction::menu;
                // Kept raw, since unescape would turn a pause followed by n or t into a control
                // character.
                a.text = rest;
            } else if (word == "pick") {
                // A menu item of the companion: its macro names the command in MS_CMDS.
                if (rest.empty())
                    return fail("pick needs a command name");
                // Becomes an ordinary menu action, so whatever plays the script needs no kind of
                // its own for pick.
                a.kind = ScriptAction::menu;
                a.text = "^C^C_.SETENV;MS_CMDS;" + rest + ";";
            } else if (word == "point") {
                a.kind = ScriptAction::point;
                a.text = rest;
                if (rest.empty())
                    return fail("point needs coordinates");
            } else {
                return fail("unknown action \"" + word + "\"");
            }
        }
        out.push_back(std::move(a));
    }
    return out;
}

std::optional<std::vector<ScriptAction>> loadScript(const std::filesystem::path& file, std::string* error) {
    auto text = plat::os::readFile(file);
    if (!text) {
        // A failed read is reported without a line number, unlike the errors of parseScript.
        if (error)
            *error = "cannot read " + file.string();
        return std::nullopt;
    }
    return parseScript(*text, error);
}

} // namespace vxcad
