#!/usr/bin/env bash
# The main job, run by ./setup.sh run with the optimised build's folder: the
# companion starts the stand-in CAD on a sample drawing in a fresh runtime
# root, the CAD's scripted user works a little, draws two descriptions with
# the description module (its dialogs played by a dialog script) and closes
# the CAD; the companion ends. Prints where the CAD's journal, the companion's
# event log, the dialogs' pictures and the resulting drawing are, and what an
# independent reader sees in that drawing.
set -uo pipefail
build=$(readlink -f "${1:?build folder}")
src=$(readlink -f "$(dirname "$(readlink -f "$0")")/..")
root="$build/mainjob"
bin="$build/bin"

for program in vornexlt vxcad vxregsign Zovov.vrx Zovov.vxr Drenix.vrx Drenix.vxr WIZARD.DLL varnadb.dll; do
  if [ ! -e "$bin/$program" ]; then
    echo "main_job: $bin/$program is missing (build it first)" >&2
    exit 1
  fi
done

rm -rf "$root"
mkdir -p "$root/drawings"
chmod 700 "$root"
export VORNEX_ROOT="$root"
drawing="$root/drawings/plan 1.dxf"
cp "$src/data/drawings/plan.dxf" "$drawing"

if ! "$bin/vxcad" --install "$bin" --cad "Script=$src/tools/main_session.txt" --cad SaveOnClose=1 \
    >"$root/install.txt"; then
  echo "main_job: installing the session failed" >&2
  exit 1
fi
companion=$(sed -n 's/^companion=//p' "$root/install.txt")
journal=$(sed -n 's/^journal=//p' "$root/install.txt")
program_folder=$(dirname "$companion")
# The description module beside the companion, which loads it on the first
# description command; the drawings the user inserts to describe on C:.
cp "$bin/Zovov.vrx" "$program_folder/ZOVOV.VRX"
cp "$bin/Zovov.vxr" "$program_folder/ZOVOV.vxr"
details="$root/drives/c/Detaily"
mkdir -p "$details"
cp "$src/data/drawings/popis_sloupu.dxf" "$src/data/drawings/popis_podlahy.dxf" "$details/"
# The user of the module's dialogs, and where their pictures go.
export VORNEX_DIALOG_SCRIPT="$src/tools/main_dialogs.txt"
export VORNEX_PICTURE_DIR="$root/pictures"
mkdir -p "$VORNEX_PICTURE_DIR"
# The companion's event log records everything up to severity 4 (its profile
# folder is the common data folder, C:\ProgramData\Tessaro\Vornex LT).
profile="$root/drives/c/ProgramData/Tessaro/Vornex LT"
mkdir -p "$profile/DAT"
printf '[LOG]\r\nSEVERITY=4\r\n' >"$profile/DAT/VORNEXLT.DAT"

# The command registry: a key pair made now (the private half stays in this
# run's folder), its public half as config.ini's RegCmdsKey, and regCmds.dat
# signed with it in the common data folder. Its one command runs menu strings
# through the companion's own export; the session picks it from a menu.
# sign_registry <run folder> <registry text, UTF-8>: the key pair in <run folder>/keys,
# its public half in $program_folder/config.ini, regCmds.dat signed in $profile.
sign_registry() {
  local keys="$1/keys"
  mkdir -m 700 "$keys"
  printf '%s' "$2" | iconv -f UTF-8 -t CP1250 >"$keys/regCmds.txt"
  "$bin/vxregsign" keygen "$keys/private.pem" "$keys/public.key" &&
    "$bin/vxregsign" setting "$keys/public.key" "$program_folder/config.ini" &&
    "$bin/vxregsign" sign "$keys/private.pem" "$keys/regCmds.txt" "$profile/regCmds.dat"
}
if ! sign_registry "$root" $'; příkazy registru hlavní úlohy\r\nVORNEXLT.EXE\r\n:Ukázka registru:VXDEMO:obrys místnosti:acltRunMenuString:_setenv;VXLT_REG;1;:_line;1000,1000;3000,1000;3000,2500;1000,2500;1000,1000;;\r\n'; then
  echo "main_job: signing the command registry failed" >&2
  exit 1
fi

echo "main_job: starting $companion with \"$drawing\""
# Only a hung session is stopped: an ASan build on a busy machine needs minutes.
timeout 600 "$companion" "$drawing"
rc=$?
eventlog=$(find "$root" -name eventlog.bin -print -quit)
pictures=("$root"/pictures/*.png)
echo "main_job: the companion ended with exit code $rc"
echo "main_job: CAD journal:        $journal"
echo "main_job: companion log:      ${eventlog:-(none written)}"
echo "main_job: message boxes:      $root/msgbox.log"
echo "main_job: dialogs shown:      $root/dialogs.log"
echo "main_job: resulting drawing:  $drawing"
if [ -e "${pictures[0]}" ]; then
  echo "main_job: pictures of the dialogs as the script filled them:"
  printf '  %s\n' "${pictures[@]}"
fi
if [ -f "$journal" ]; then
  echo "main_job: what the CAD received:"
  grep -E '^(start|window|dde-client|link|cmd|user|menu|unknown|error|save|exit) ' "$journal" | sed 's/^/  /'
fi
if [ -x /usr/bin/python3 ] && /usr/bin/python3 -c 'import ezdxf' 2>/dev/null; then
  echo "main_job: the resulting drawing as an independent reader (ezdxf) sees it:"
  PYTHONPATH="$src/tools" /usr/bin/python3 - "$drawing" "$root/pictures/mainjob_drawing.png" <<'PY' | sed 's/^/  /'
import collections, sys, ezdxf
from ezdxf_render import audit_and_render
doc = ezdxf.readfile(sys.argv[1])
msp = doc.modelspace()
count = collections.Counter((e.dxftype(), e.dxf.layer) for e in msp)
print(doc.dxfversion, ", ".join(f"{n} {t} on {l}" for (t, l), n in sorted(count.items())))
# The descriptions: the entities one association id ties together.
groups = collections.defaultdict(list)
for e in msp:
    if e.has_xdata("VX_ASSOCDESC"):
        data = e.get_xdata("VX_ASSOCDESC")
        groups[next(v for c, v in data if c == 1000)].append((e, data))
print(f"{len(groups)} descriptions (entities tied by their VX_ASSOCDESC data):")
names = {40: "DIMSCALE", 41: "DIMASZ", 45: "DIMRND", 73: "DIMTIH", 74: "DIMTOH", 172: "DIMTOFL",
         173: "DIMSAH", 174: "DIMTIX", 176: "DIMCLRD", 341: "DIMLDRBLK", 342: "DIMBLK"}
for ident, members in groups.items():
    kinds = collections.Counter(f"{e.dxftype()} on {e.dxf.layer}" for e, _ in members)
    print(f"  {ident}: " + ", ".join(f"{n} {k}" for k, n in sorted(kinds.items())))
    for e, data in members:
        if e.dxftype() == "MTEXT":
            print(f"    MTEXT {e.text!r} at {tuple(round(v) for v in e.dxf.insert)[:2]}")
        if e.dxftype() in ("MTEXT", "LEADER"):
            print(f"    {e.dxftype()} data {' '.join(str(v) for c, v in data)}")
        if e.dxftype() == "LEADER":
            points = " -> ".join(str(tuple(round(v) for v in p)[:2]) for p in e.vertices)
            print(f"    LEADER {points}, dimension style {e.dxf.dimstyle}")
            acad = e.get_xdata("ACAD") if e.has_xdata("ACAD") else []
            values = [v for c, v in acad if c in (1070, 1040, 1005)]
            pairs = [f"{names.get(k, k)}={v!r}" for k, v in zip(values[0::2], values[1::2])]
            if any(c == 1000 and v == "DSTYLE" for c, v in acad):
                print(f"    LEADER overrides {' '.join(pairs)}")
audit_and_render(doc, msp, sys.argv[2])
PY
fi

# The riser section: the three-floor sample plan in a runtime root of its own
# (build/.../mainjob/riser), the drainage module beside the companion with
# the element-properties stand-in and the database library, the sample
# databases on C:\TZB, the profile's building-services settings files, and a
# registry whose one command runs the module's export Drenix. The property
# sheet is played by the same dialog script (a picture of it, and OK).
riser="$root/riser"
mkdir -p "$riser/drawings"
chmod 700 "$riser"
export VORNEX_ROOT="$riser"
riser_drawing="$riser/drawings/rez.dxf"
python3 "$src/data/drawings/make_riser_plans.py" "$riser/plans" &&
  cp "$riser/plans/riser_stack.dxf" "$riser_drawing"
if ! "$bin/vxcad" --install "$bin" --cad "Script=$src/tools/main_riser_session.txt" --cad SaveOnClose=1 \
    >"$riser/install.txt"; then
  echo "main_job: installing the riser-section session failed" >&2
  exit 1
fi
companion=$(sed -n 's/^companion=//p' "$riser/install.txt")
riser_journal=$(sed -n 's/^journal=//p' "$riser/install.txt")
program_folder=$(dirname "$companion")
for file in Drenix.vrx Drenix.vxr WIZARD.DLL varnadb.dll; do
  cp "$bin/$file" "$program_folder/$file"
done
mkdir -p "$riser/drives/c/TZB"
cp "$build"/data/tzb/{Z,E,T,V}.sqlite "$riser/drives/c/TZB/"
profile="$riser/drives/c/ProgramData/Tessaro/Vornex LT"
mkdir -p "$profile/DAT"
cp "$build"/data/tzb/DAT/{TZB_LIN.DAT,TZB_SET.DAT,TZB.INI} "$profile/DAT/"
printf '[LOG]\r\nSEVERITY=4\r\n[TZBDBPATH]\r\nDBPATH=C:\\TZB\r\n' >"$profile/DAT/VORNEXLT.DAT"
if ! sign_registry "$riser" $'; modul Drenix\r\nDrenix.vrx\r\n:Řez kanalizací:VXDRENIX::Drenix:\r\n'; then
  echo "main_job: signing the riser section's command registry failed" >&2
  exit 1
fi
echo "main_job: starting $companion with \"$riser_drawing\" (the riser section)"
timeout 600 "$companion" "$riser_drawing"
riser_rc=$?
echo "main_job: the companion ended with exit code $riser_rc"
echo "main_job: CAD journal:        $riser_journal"
echo "main_job: message boxes:      $riser/msgbox.log"
echo "main_job: resulting drawing:  $riser_drawing"
if [ -x /usr/bin/python3 ] && /usr/bin/python3 -c 'import ezdxf' 2>/dev/null; then
  echo "main_job: the riser section as an independent reader (ezdxf) sees it:"
  PYTHONPATH="$src/tools" /usr/bin/python3 - "$riser_drawing" "$root/pictures/mainjob_riser_section.png" <<'PY' | sed 's/^/  /'
import sys, ezdxf
from ezdxf_render import audit_and_render
doc = ezdxf.readfile(sys.argv[1])
msp = doc.modelspace()
BASE_X = 40000.0
# Part kinds by the element code's third field, with their type codes (the order at one level).
TYPES = {"TR": (387, "pipe piece"), "KO45": (899, "bend"), "KO87": (899, "bend"), "OD45": (1411, "branch"),
         "OD87": (1411, "branch"), "DO": (3459, "three-way branch"), "DO67": (3459, "three-way branch"),
         "RE": (4483, "reducer"), "CT": (65825, "cleaning piece")}
def data(e):
    if not e.has_xdata("TZB_DATA"):
        return None, {}
    v = [t[1] for t in e.get_xdata("TZB_DATA")]
    return v[0], dict(zip(v[1::2], v[2::2]))
floors, parts, flows, capacities, plan_labels, plan_pipes = set(), {}, [], [], 0, []
for e in msp:
    t = e.dxftype()
    code, pairs = data(e)
    if e.has_xdata("DRENIX"):
        plan_labels += 1
    if t == "LINE" and e.dxf.layer == "VXREZPODLAZI":
        floors.add(round(e.dxf.start.y))
    elif t == "TEXT" and e.dxf.text.startswith("Q = "):
        flows.append((e.dxf.insert.x, e.dxf.text))
    elif t == "TEXT" and e.dxf.text.startswith("Qmax = "):
        capacities.append((e.dxf.insert.x, e.dxf.text))
    elif t == "INSERT" and code and code.startswith("Z-HT-") and e.dxf.insert.x > BASE_X - 20000:
        fields = code.split("-")
        number, kind = TYPES.get(fields[2], (0, fields[2]))
        dn = pairs.get("DN") or (fields[3] if len(fields) > 3 else "?")
        parts.setdefault(round(e.dxf.insert.x), []).append((e.dxf.insert.y, number, kind, dn))
    elif t in ("LINE", "LWPOLYLINE") and code and "DN" in pairs and e.dxf.layer == "ZTI_KANALIZACE":
        plan_pipes.append(pairs["DN"])
print(f"floor lines at levels {', '.join(str(f) for f in sorted(floors))} (mm over the base point)")
for x, items in sorted(parts.items()):
    if sum(1 for i in items if i[1] == 387) < 2:
        continue
    items.sort()
    flow = min(flows, key=lambda f: abs(f[0] - x))[1] if flows else "no flow"
    capacity = min(capacities, key=lambda f: abs(f[0] - x))[1] if capacities else "no capacity"
    print(f"stack at x {x - BASE_X:.0f}: {len(items)} parts, DN from foot to top "
          f"{' '.join(i[3] for i in items)}; {flow}, {capacity}")
    print("  " + ", ".join(f"{i[2]} DN {i[3]}" for i in items))
print(f"{plan_labels} stand labels in the plan (DRENIX data); the plan's pipes with DN: {' '.join(sorted(plan_pipes))}")
audit_and_render(doc, msp, sys.argv[2])
PY
fi
[ "$rc" -eq 0 ] || exit $rc
exit $riser_rc
