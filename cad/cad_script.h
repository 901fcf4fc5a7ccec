#pragma once
// The user of the stand-in CAD, played from a script file (UTF-8, one action
// a line; blank lines and lines beginning with "#" are skipped; texts take
// the escapes \n \t \\ and ^C for a cancel character):
//   wait <ms>              pause the script
//   waitfor <text>         wait until a received command text contains <text>
//                          (at most `waitfor timeout`, default 100000 ms)
//   before <text>          as waitfor, but the steps after it run as the CAD
//                          receives that command, before it runs it (a close
//                          among them leaves it unrun): the user acts at that
//                          very step, however fast the companion goes on
//   type <text>            type on the command line
//   menu <macro>           a menu pick: ";" is Enter, "^C" cancel, "\" a pause that
//                          waits for the user's next answers (in SELECT until the
//                          selection ends)
//   pick <name>            a pick of a companion's menu item: its macro sets
//                          MS_CMDS to <name> ("^C^C_.SETENV;MS_CMDS;<name>;")
//   waitprompt             wait until a prompt or a macro's pause waits for the user
//                          (at most the waitfor time-out)
//   waitlink               wait until the companion has linked (its host link is
//                          up; at most the waitfor time-out)
//   waitpolled             wait until the companion asks whether a command is
//                          active and hears "busy" (at most the waitfor time-out)
//   waitenv <name> [<text>] wait until the environment value <name> is <text>
//                          (empty when none): the companion took or set it (at
//                          most the waitfor time-out)
//   waitvar <name>         wait until the companion reads the variable <name>
//                          over the host link, a read after the one the last
//                          waitvar met (at most the waitfor time-out)
//   waitgroups <n>         wait until <n> undo groups are open (UNDO BEGIN
//                          without its END): a command's end that a refused
//                          END delayed (at most the waitfor time-out)
//   string <text>          answer to a string prompt (queued until one comes)
//   point <x,y[,z]>        answer to a point prompt (queued until one comes)
//   cancel                 answer a prompt with Esc (or cancel the running command)
//   enter                  an empty Enter (queued until a prompt comes): no point at a
//                          point prompt, the empty text at a string prompt, Enter in a
//                          macro's pause (ends a selection)
//   choose [<text>]        wait until a modal dialog of the CAD shows (at most the
//                          waitfor time-out), then close it with <text> as its
//                          choice (none: closed without a choice)
//   minimize | restore     the main window's state
//   disable | enable       the main window's enabled state
//   escapeall              from here on every prompt and pause that no answer waits for
//                          is answered with Esc as it comes (a user who gives up)
//   close                  close the CAD
//   kill                   the CAD's process is killed: it ends at once, saving nothing
//   vanish <ms>            the main window goes, then the DDE server; the
//                          process lingers <ms> before it ends
//   timeout <ms>           the limit of later waitfor lines
//   giveup <ms>            every later wait ends at the latest <ms> after this
//                          line: the user gives up on a session that went wrong

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vxcad {

struct ScriptAction {
    enum Kind {
        wait,
        waitFor,
        before,
        waitPrompt,
        waitLink,
        waitEnv,
        waitPolled,
        waitGroups,
        waitVar,
        type,
        menu,
        string,
        point,
        enter,
        cancel,
        escapeAll,
        choose,
        minimize,
        restore,
        disable,
        enable,
        close,
        kill,
        timeout,
        giveUp,
        vanish
    };
    Kind kind;
    std::string text; // CP1250 (waitenv: the name, a blank, the value; waitvar: the name)
    long number = 0;  // ms for wait, timeout, giveup and vanish; waitgroups' count
    int line = 0;
};

// Parses a script; a line it does not understand gives nullopt with the line and reason in `error`.
std::optional<std::vector<ScriptAction>> parseScript(std::string_view utf8, std::string* error = nullptr);
std::optional<std::vector<ScriptAction>> loadScript(const std::filesystem::path& file,
                                                    std::string* error = nullptr);
// "^C" as character 3, ";" as Enter (menu macros).
std::string menuMacroInput(std::string_view macro);

} // namespace vxcad
