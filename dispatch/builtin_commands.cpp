/*
 * Holds the bodies of the built-in commands and registers them by number. Most bodies serve
 * several numbers and branch on the number in the context. They act on the CAD program through
 * environment values, command text given to ext_send, and menu macros given to the CAD channel.
 * The values link the commands: 44 and 45 write the block name and scale factors that the
 * insertion macros later fetch with getenv. Bodies that run a macro finish the autosave first,
 * while the others end the phase one undo groups.
 */
#include "dispatch/builtin_commands.h"

#include "common/module_export.h"
#include "dispatch/command_frame.h"
#include "dispatch/module_list.h"
#include "dispatch/path_text.h"
#include "dxf/command_state.h"
#include "dxf/layer_keys.h"
#include "host/acad_env.h"
#include "host/autosave.h"
#include "host/bridge.h"
#include "host/cad_channel.h"
#include "host/config.h"
#include "host/errors.h"
#include "host/host_lookup.h"
#include "host/process_state.h"
#include "platform/fs/path.h"
#include "platform/msgbox/msgbox.h"
#include "platform/registry/registry.h"
#include "platform/resource/resource_module.h"
#include "platform/text/number.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <string>

namespace {

constexpr unsigned kInfoText = 1102, kInfoCaption = 1103;

// Sends nothing when an undo group was already open at the start. Otherwise a round trip, if there
// is one, has its groups ended with ext_send passed along as the sender; without one, the closing
// text is fetched for a null round trip and sent here.
void endPhaseOneUndo(const CommandContext& c) {
    if (!c.undoOpenAtStart && c.roundTrip)
        endPhaseOneGroups(*c.roundTrip, ext_send);
    else if (!c.undoOpenAtStart)
        ext_send(phaseOneGroupEnds(c.roundTrip));
}

void finishAutosave(CommandContext& c) {
    if (c.autosave)
        c.autosave->finish();
}

// Commands 44 and 45: the environment values the insertion macros read.
void prepareInsertion(CommandContext& c) {
    endPhaseOneUndo(c);
    WriteAcadEnvStr("UVOZOVKY", "\"");
    // Only kInsert125 reads BLROT, for its _R option, so command 44 leaves the stored value alone.
    if (c.number == 45)
        WriteAcadEnvStr("BLROT", "0.0");
    // The whole number the value starts with; none, or one whose product would
    // overflow, gives 0.
    const long long bound = std::numeric_limits<int>::max() / std::max(1, std::abs(drawingUnits));
    // With drawingUnits 1000 the bound is 2147483, and an XFACTOR of "2.5" is read as 2 and
    // becomes "2000" below. The max with 1 in the bound keeps units of 0 from dividing by zero.
    const long long read =
        plat::text::parseLeadingInteger(acadEnvText("XFACTOR"), nullptr, -bound, bound).value_or(0);
    // XFACTOR is both the source and a target, so it must hold the unscaled factor again before
    // the next run, or the units are multiplied in twice.
    std::string factor = std::to_string(read * drawingUnits);
    for (const char* name : {"XFACTOR", "YFACTOR", "ZFACTOR"})
        WriteAcadEnvStr(name, factor.c_str());
    // BLNAME is replaced by its own full path, so it too must hold the bare name before each run.
    // A_LIBRARY "C:\Lib\" with BLNAME "door" ends as "C:/Lib/door", quotes included.
    std::string block = "\"" + acadEnvText("A_LIBRARY") + acadEnvText("BLNAME") + "\"";
    for (char& ch : block)
        if (ch == '\\')
            ch = '/';
    WriteAcadEnvStr("BLNAME", block.c_str());
    // When the gate refuses, the values above are already written; only the command that would
    // follow is held back.
    if (!initialisationGate())
        return;
    // Each line break answers one prompt of _SETENV: first the variable's name, then its value.
    ext_send(c.number == 44 ? "_SETENV\nIDCMD\n2065\n" : "_SETENV\nIDCMD\n2066\n");
}

// Two backslashes are two pauses: the insertion point and the rotation.
const char* const kInsert124 =
    "^C^C^P_-insert;$M=$(getenv,BLNAME);_X;$M=$(getenv,XFACTOR);_Y;$M=$(getenv,YFACTOR);_Z;$M=$("
    "getenv,ZFACTOR);\\\\_chprop;_l;;_la;$M=$(getenv, LAYERNAME);;";
const char* const kInsert125 =
    "^C^C^P_-insert;$M=$(getenv, "
    "BLNAME);_X;$M=$(getenv,XFACTOR);_Y;$M=$(getenv,YFACTOR);_Z;$M=$(getenv,ZFACTOR);_R;$"
    "M=$(getenv,BLROT);\\\\_chprop;_l;;_la;$M=$(getenv, LAYERNAME);;";
// Inserts the block, then a second block named text at the same point (@). attdia 0 makes the
// attribute prompts appear on the command line, where TEXTSTRING can answer them; the end sets it
// to 1 whatever it was before. The current layer is switched to TEXTLAYERNAME for the text and
// then set from the environment's CLAYER, which must hold the layer to return to.
const char* const kInsert132 =
    "^C^C^Pattdia 0;attreq 1;_-insert;$M=$(getenv,  "
    "BLNAME);_X;$(getenv,XFACTOR);_Y;$(getenv,YFACTOR);\\\\_chprop;_l;;_"
    "la;$(getenv,  LAYERNAME);;_CLAYER;$(getenv,TEXTLAYERNAME);_-insert;text;_y $(getenv,  "
    "TEXTHEIGHT);_x;$(getenv,"
    "TEXTWIDTH);@;0;$(getenv,TEXTSTRING);_CHANGE;_L;;_p;_c;_BYLAYER;;attdia 1;_CLAYER;$(getenv,CLAYER);";

// Insertion macros: the layers named by the environment first, then the macro as it stands.
void insertionMacro(CommandContext& c) {
    finishAutosave(c);
    std::string macro;
    int layers = 0;
    switch (c.number) {
    case 124:
        macro = kInsert124;
        break;
    case 125:
        macro = kInsert125;
        break;
    case 132:
        macro = kInsert132, layers = 1;
        break;
    // A leading "*" makes a menu macro repeat until the user cancels it; 146 is thus the repeating
    // form of 124, and 190 that of 132.
    case 146:
        macro = std::string("*") + kInsert124;
        break;
    case 190:
        macro = std::string("*") + kInsert132, layers = 1;
        break;
    default:
        return;
    }
    // Must come before the macro, since _chprop and _CLAYER accept only layers that exist in the
    // drawing.
    ensureEnvLayers(layers);
    cadChannel().runMacro(macro.c_str());
}

// The block is purged first so that its definition is read afresh from the file, and again at the
// end, which works only because _EXPLODE has removed the reference to it. The user's coordinate
// system is saved under a name and restored after the insertion.
const char* const kWizardMacro2 = "^C^C^P_UCS;_S;VORNEX_UCS_BACKUP;_Y;_-PURGE;_BL;$M=$(getenv,PURGENAME);_N;_"
                                  "setenv;CMDN;98;;IDCMD;3012;_-insert;$M="
                                  "$(getenv,BLNAME);_X;$M=$(getenv,XFACTOR);_Y;$M=$(getenv,YFACTOR);_Z;$M=$("
                                  "getenv,ZFACTOR);\\\\_EXPLODE;_L;_UCS;_R;"
                                  "VORNEX_UCS_BACKUP;_-PURGE;_BL;$M=$(getenv,PURGENAME);_N;";
// The second _EXPLODE of _L also breaks up the last object that the first one leaves.
const char* const kWizardMacro5 = "^C^C^P_UCS;_S;VORNEX_UCS_BACKUP;_Y;_-PURGE;_BL;$M=$(getenv,PURGENAME);_N;_"
                                  "-insert;$M=$(getenv,BLNAME);_X;$M=$("
                                  "getenv,XFACTOR);_Y;$M=$(getenv,YFACTOR);_Z;$M=$(getenv,ZFACTOR);\\\\_"
                                  "EXPLODE;_L;_EXPLODE;_L;_UCS;_R;VORNEX_UCS_"
                                  "BACKUP;_-PURGE;_BL;$M=$(getenv,PURGENAME);_N;";
// Picks an object, sets a point at the very place picked (@), then selects both through _P and _L,
// so that the previous selection holds the pair when the last _setenv runs.
const char* const kWizardMacro3 =
    "^C^C^P_-PURGE;_BL;$M=$(getenv,PURGENAME);_N;_setenv;CMDN;99;;IDCMD;3117;_SELECT;_"
    "SI;_nea;\\_POINT;_NON;@;_SELECT;_P;_L;_SI;_setenv;IDCMD;2150;";
// Here the point is not taken from the first pick but asked for in a second pause.
const char* const kWizardMacro4 = "^C^C^P_-PURGE;_BL;$M=$(getenv,PURGENAME);_N;_setenv;CMDN;57;;IDCMD;3128;_"
                                  "SELECT;_SI;\\_setenv;IDCMD;3078;_POINT;_"
                                  "nea;\\_SELECT;_P;_L;;_setenv;IDCMD;2189;";

// The texts of the building-services insertion module's resource module, when it is loaded.
plat::ResourceHandle insertionResources() {
    return plat::findResourceModule("TZB_INS.VXR");
}

// Command 145: repeat the last item of the menu wizard, else open the wizard.
void repeatWizardItem(CommandContext& c) {
    finishAutosave(c);
    plat::reg::Key key;
    if (plat::reg::Key::create(plat::reg::Hive::CurrentUser, "Software\\Tessaro\\VORNEX LT\\Menu Wizard",
                               plat::reg::keyAllAccess | ConfigOwnKeyAccess(),
                               key) == plat::reg::errorSuccess) {
        std::string menu, item;
        std::uint32_t type = 0;
        // A value of another registry type counts as missing; an empty menu or item skips the
        // search and leads to the wizard.
        if (key.getString("MENUNAME", menu, &type) != plat::reg::errorSuccess || type != plat::reg::typeSz)
            menu.clear();
        if (key.getString("ITEMNAME", item, &type) != plat::reg::errorSuccess || type != plat::reg::typeSz)
            item.clear();
        plat::ResourceHandle texts = insertionResources();
        if (texts && !menu.empty() && !item.empty()) {
            // A missing text becomes empty and cannot match, because menu and item are known to be
            // non-empty here.
            auto text = [&](unsigned id) { return std::string(texts->text(id).value_or("")); };
            if (plat::fs::equalsNoCase(menu, text(1))) {
                // The ids tie an item to its macro, not the order: texts 2 and 6 share one macro,
                // which 6 runs in its repeating form.
                const std::pair<unsigned, std::string> choices[] = {{2, kWizardMacro2},
                                                                    {6, std::string("*") + kWizardMacro2},
                                                                    {5, kWizardMacro5},
                                                                    {3, kWizardMacro3},
                                                                    {4, kWizardMacro4}};
                for (const auto& [id, macro] : choices)
                    if (plat::fs::equalsNoCase(item, text(id))) {
                        // Returning after this leaves out endPhaseOneUndo, as insertionMacro does;
                        // only the way to the wizard calls it.
                        cadChannel().runMacro(macro.c_str());
                        return;
                    }
            }
        }
    }
    endPhaseOneUndo(c);
    // Kept between calls and handed to bindExport each time, so that it can reuse or renew the
    // binding. If it fails, no wizard opens.
    static int cachedIndex = -1;
    static void* cachedExport = nullptr;
    if (bindExport(theModuleList(), menuWizardModule, menuWizardExport, cachedIndex, cachedExport))
        reinterpret_cast<vxmodule::MenuWizardExport>(cachedExport)(acadMainWindow);
}

// Command 128: the information message.
void information(CommandContext& c) {
    endPhaseOneUndo(c);
    std::string text = LoadResCString(kInfoText), caption = LoadResCString(kInfoCaption);
    plat::messageBox(acadMainWindow, text.c_str(), caption.c_str(), plat::MB_OK | plat::MB_ICONINFORMATION);
    finishAutosave(c);
}

void help(CommandContext& c) {
    endPhaseOneUndo(c);
    switch (c.number) {
    case 131:
        ShowHtmlHelp((exeDir + "\\VORNEXLT.HLP").c_str(), 1, 1);
        break;
    case 176:
        ShowHtmlHelp((exeDir + "\\VORNEXLT.HLP").c_str(), 1, 112);
        break;
    case 200:
        // The part after "::" names a page inside the compiled help file.
        ShowHtmlHelp((exeDir + "\\aktualizace.chm::/zdroje\\uvod.htm").c_str(), 0, 0);
        break;
    case 5032:
        ShowHtmlHelp((exeDir + "\\HELP\\tzb2d.chm::/zdroje\\uvod.htm").c_str(), 0, 0);
        break;
    default:
        break;
    }
}

} // namespace

bool registerBuiltinCommands() {
    struct Row {
        std::uint32_t number;
        CommandBodyFn body;
        const char* name;
    };
    // A body learns its command only from the number, so a new row for a shared body needs a
    // branch there as well: insertionMacro and help open nothing for a number they do not know,
    // and prepareInsertion treats all but 44 like 45.
    static const Row rows[] = {
        {44, prepareInsertion, "prepareInsertion"},
        {45, prepareInsertion, "prepareInsertion"},
        {124, insertionMacro, "insertionMacro"},
        {125, insertionMacro, "insertionMacro"},
        {132, insertionMacro, "insertionMacro"},
        {146, insertionMacro, "insertionMacro"},
        {190, insertionMacro, "insertionMacro"},
        {145, repeatWizardItem, "repeatWizardItem"},
        {128, information, "information"},
        {131, help, "help"},
        {176, help, "help"},
        {200, help, "help"},
        {5032, help, "help"},
    };
    // Stops at the first refusal; the rows registered before it are not taken back.
    for (const Row& r : rows)
        if (!registerSetUpCommand(r.number, r.body, r.name))
            return false;
    return true;
}
