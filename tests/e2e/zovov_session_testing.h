#pragma once
// What the description module's end-to-end tests share: an installed session
// of the companion with the module beside it against the stand-in CAD, the
// drawing it opens, and what ezdxf reads of the descriptions in it.

#include "platform/dialog/dialog.h"
#include "platform/fs/path.h"
#include "tests/e2e/cad_session_testing.h"
#include "tests/support/child.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace zovov_e2e {

namespace fs = std::filesystem;

// The sample plan with a description waiting to be drawn in its right-hand
// room: a leader line from the described spot towards the text, then the
// text itself (the drawing's last entity). Its header names a dimension
// style its table lacks, as drawings from elsewhere may: the LEADERs must
// name one the drawing has.
constexpr const char* kMakeDrawing = R"(
import ezdxf, sys
doc = ezdxf.readfile(sys.argv[1])
doc.header['$DIMSTYLE'] = 'ISO-25'
msp = doc.modelspace()
msp.add_line((4600, 1500), (5450, 3450), dxfattribs={'layer': '0'})
m = msp.add_mtext('Potrub\u00ed DN 100\\Psp\u00e1d 2 %', dxfattribs={'layer': 'POPISY', 'char_height': 250, 'width': 1500})
m.dxf.insert = (5500, 3500)
m.dxf.attachment_point = 1
doc.saveas(sys.argv[2])
)";

// What an independent reader sees of the descriptions in a drawing, one line
// a fact: entity counts by type, and per description id the types of its
// entities with their layers, the single-leader marker and the LEADER's
// dimension style and overrides.
constexpr const char* kDescribe = R"(
from collections import Counter, defaultdict
print('types', ' '.join(f'{t}:{n}' for t, n in sorted(Counter(e.dxftype() for e in msp).items())))
groups = defaultdict(list)
for e in msp:
    if e.has_xdata('VX_ASSOCDESC'):
        x = e.get_xdata('VX_ASSOCDESC')
        ident = [v for c, v in x if c == 1000][0]
        shorts = [v for c, v in x if c == 1070]
        groups[ident].append((e, shorts))
print('descriptions', len(groups))
for ident, members in groups.items():
    kinds = sorted(f'{e.dxftype()}@{e.dxf.layer}' for e, s in members)
    print('members', ' '.join(kinds))
    print('single', int(any(10 in s for e, s in members)))
    for e, s in members:
        if e.dxftype() == 'LEADER':
            acad = e.get_xdata('ACAD') if e.has_xdata('ACAD') else []
            codes = [v for c, v in acad if c == 1070]
            print('leader', e.dxf.dimstyle, 'DSTYLE' if any(v == 'DSTYLE' for c, v in acad) else '-',
                  'DIMASZ' if 41 in codes else '-', len(e.vertices))
            print('leader start', round(e.vertices[0][0]), round(e.vertices[0][1]))
            print('leader end', round(e.vertices[-1][0]), round(e.vertices[-1][1]))
leader_line = [e for e in msp.query('LINE') if not e.has_xdata('VX_ASSOCDESC') and e.dxf.layer == '0']
print('picked line', len(leader_line))
)";

inline std::string describe(const fs::path& drawing) {
    return e2e::runPython(
        {"-c",
         std::string("import ezdxf,sys\ndoc=ezdxf.readfile(sys.argv[1])\nmsp=doc.modelspace()\n") + kDescribe,
         drawing.string()});
}

// An installed session with the module beside the companion, the drawing to
// open, the user's script and a dialog script for the module's dialogs.
class Session {
  public:
    explicit Session(bool moduleResources = true) : moduleResources_(moduleResources) {}
    ~Session() { unsetenv("VORNEX_DIALOG_SCRIPT"); }

    // Runs the companion on the drawing while the CAD's user plays `user`.
    void run(const std::string& user, const std::string& dialogs) {
        install();
        play(user, dialogs);
    }
    // The session, the module beside the companion and the drawing to open,
    // made from the sample plan by the ezdxf script `makeDrawing` (its
    // arguments: the plan, the drawing, then `makeArgs`).
    void install(const char* makeDrawing = kMakeDrawing, const std::vector<std::string>& makeArgs = {}) {
        ASSERT_NO_FATAL_FAILURE(e2e::installForCompanionProgram(userFile_, in_));
        const fs::path bin = vxtest::buildDir() / "bin";
        fs::copy_file(bin / "Zovov.vrx", in_.programFolder / "ZOVOV.VRX");
        if (moduleResources_)
            fs::copy_file(bin / "Zovov.vxr", in_.programFolder / "ZOVOV.vxr");
        // The module's settings as an installation brings them: the CAD's own
        // arrowhead for the commands without a size class (their dialogs
        // start without one). In both profile folders the companion may report.
        for (auto folder : {plat::fs::ShellFolder::AppData, plat::fs::ShellFolder::CommonAppData})
            e2e::writeFile(
                plat::fs::resolve(plat::fs::shellFolderPath(folder) + "\\Tessaro\\Vornex LT\\dat\\Zovov.dat"),
                "[SDRUZENY_ODKAZ]\r\nAkt=Uzavř. vyplněné\r\n[MTEXT_ODKAZ]\r\nAkt=Uzavř. vyplněné\r\n");
        std::vector<std::string> args = {"-c", makeDrawing,
                                         (vxtest::sourceDir() / "data" / "drawings" / "plan.dxf").string(),
                                         drawing_.string()};
        args.insert(args.end(), makeArgs.begin(), makeArgs.end());
        e2e::runPython(args);
    }
    // One run of the companion on the drawing (saved by the CAD as it closes).
    void play(const std::string& user, const std::string& dialogs) {
        e2e::writeFile(userFile_, user);
        setenv("VORNEX_DIALOG_SCRIPT", e2e::writeFile(root_.path() / "dialogs.txt", dialogs).c_str(), 1);
        before_ = describe(drawing_);
        e2e::runCompanionProgram(in_, drawing_);
        after_ = describe(drawing_);
    }
    std::vector<std::string> journal(const std::string& kind) const { return e2e::journal(in_, kind); }
    // What the CAD went through, for the messages of failed expectations.
    std::string story() const {
        std::string out;
        for (auto& [kind, text] : vxcad::readJournal(in_.journal))
            if (kind == "cmd" || kind == "error" || kind == "script-timeout" || kind == "menu")
                out += kind + ": " + text + "\n";
        return out;
    }
    // The dialogs the module showed (template ids).
    std::vector<std::string> dialogs() const {
        std::vector<std::string> out;
        for (const auto& r : plat::readDialogRecords())
            if (r.event == "show" && r.templateId != 0) // the companion's own windows have none
                out.push_back("show " + std::to_string(r.templateId));
        return out;
    }

    vxtest::TempRuntimeRoot root_;
    vxcad::Installed in_;
    fs::path drawing_ = root_.path() / "popis.dxf";
    fs::path userFile_ = root_.path() / "user.txt";
    std::string before_, after_;
    bool moduleResources_;
};

// The user's wait for the end of a round trip, after which the CAD may close:
// in every outcome (drawn, cancelled, refused, no dialog) the command's last
// step lets the CAD's group of the picked objects go: after the erase that
// hands them over to what was drawn, or with nothing erased.
inline const std::string kRoundTripEnded = "waitfor _-group\\n_ex\\n\n";

// The sample's description alone (its leader line from 4600,1500 to
// 5450,3450, its text at 5500,3500 attached top left, 250 high, 1500 wide),
// then a change: the arguments are the drawing, the change's Python, and
// "bare" (the plan cut to the description first) or "drawn" (a description
// drawn already). `line` and `text` are the description's own; with "drawn"
// they are None and `raw(dx, dy)` adds a second, shifted one. `note` adds a user's MTEXT, `first` puts an
// object first in drawing order.
inline constexpr const char* kChangeDescription = R"(
import ezdxf, sys
doc = ezdxf.readfile(sys.argv[1])
msp = doc.modelspace()
line = text = None
if sys.argv[3] == 'bare':
    for e in list(msp)[:-2]:
        msp.delete_entity(e)
    line, text = list(msp)
if 'X_OPEN' not in doc.layers:
    doc.layers.add('X_OPEN')
X = {'layer': 'X_OPEN'}
def first(e):
    space = msp.entity_space.entities
    space.remove(e)
    space.insert(0, e)
    return e
def note(words, at, **more):
    attribs = {'layer': 'X_OPEN', 'char_height': 250, 'insert': at}
    attribs.update(more)
    return msp.add_mtext(words, dxfattribs=attribs)
def raw(dx, dy):
    l = msp.add_line((4600 + dx, 1500 + dy), (5450 + dx, 3450 + dy), dxfattribs={'layer': '0'})
    m = msp.add_mtext('Nov\u00fd popis\\Pdruh\u00fd \u0159\u00e1dek', dxfattribs={'layer': 'POPISY',
                      'char_height': 250, 'width': 1500, 'insert': (5500 + dx, 3500 + dy), 'attachment_point': 1})
    return l, m
exec(sys.argv[2])
doc.saveas(sys.argv[1])
)";

// A user's script: the selection made and the command `idcmd` started by the
// menu, then what ends the command (`ended`) and the CAD's close.
inline std::string selectionScript(const std::string& selection, int idcmd, const std::string& ended) {
    return "waitlink\n"
           "type _USERR1\\n1511.2002\\n\n"
           "menu ^C^C_select;" +
           selection + ";_setenv;IDCMD;" + std::to_string(idcmd) + ";\n" + ended + "close\n";
}

// The first line of `text` that starts with the word `key`.
inline std::string line(const std::string& text, const std::string& key) {
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        if (l.rfind(key + " ", 0) == 0 || l == key)
            return l;
    return "";
}

// A user's script run as it stands, the drawing copied from the second argument.
inline constexpr const char* kCopyDrawing = "import shutil, sys\nshutil.copyfile(sys.argv[3], sys.argv[2])\n";

// The sample's description cut out of the plan into `base` and changed by
// `change` (kChangeDescription); with `drawnFirst` the combined leader first
// draws a description over it, and the change goes to that drawing.
inline void writeDescriptionDrawing(const fs::path& base, const std::string& change, bool drawnFirst) {
    e2e::runPython({"-c", kMakeDrawing, (vxtest::sourceDir() / "data" / "drawings" / "plan.dxf").string(),
                    base.string()});
    e2e::runPython({"-c", kChangeDescription, base.string(), drawnFirst ? "pass" : change, "bare"});
    if (!drawnFirst)
        return;
    Session first;
    first.install(kCopyDrawing, {base.string()});
    first.play(selectionScript("5500,3500;5025,2475;", 2109, kRoundTripEnded), "");
    ASSERT_EQ(line(first.after_, "descriptions"), "descriptions 1") << first.story();
    fs::copy_file(first.drawing_, base, fs::copy_options::overwrite_existing);
    e2e::runPython({"-c", kChangeDescription, base.string(), change, "drawn"});
}

} // namespace zovov_e2e
