#!/usr/bin/env bash
# tools/run_module.sh as a newcomer meets it, run against a build folder that
# holds the folder probe: it empties no folder it did not make (one holding
# the user's files, a file in place of the folder, a link to a folder however
# written), takes an empty folder and empties its own on the next run, keeping
# what it was given from inside it; a drawing the stand-in CAD cannot open
# ends with the product's message and one line of ezdxf, no traceback; a
# misspelt export is named; a command that asks is answered from --answers;
# each kind of entity is shown with what defines it.
set -uo pipefail
build=$(readlink -f "${1:?build folder}")
here=$(dirname "$(readlink -f "$0")")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=()
fail() { failures+=("$1"); }
run() { "$here/run_module.sh" "$@" "$build" VxFolderProbe.vrx FolderProbeLine 2>&1; }

# What it prints of each kind of entity a command draws: the data that define
# it, read back by ezdxf from a drawing saved with them (made here, each value
# chosen, so a line shows each value where it belongs).
if /usr/bin/python3 -c 'import ezdxf' 2>/dev/null; then
  described=$(PYTHONPATH="$here" /usr/bin/python3 - "$work/kinds.dxf" <<'PY' 2>&1
import sys, ezdxf
from ezdxf_render import describe, new_entities
doc = ezdxf.new("R2000")
doc.encoding = "cp1250"  # as the CAD writes a Czech drawing
msp = doc.modelspace()
doc.blocks.new("ZNACKA").add_attdef("CISLO", (0, 0))
msp.add_circle((-1250.5, 2000), 150, dxfattribs={"layer": "ZTI"})
msp.add_arc((10, 20), 5, 30, 120)
msp.add_text("Příčka", dxfattribs={"insert": (1, 2), "height": 2.5, "rotation": 90})
# Centred: where it stands is its alignment point, not its insertion point.
msp.add_text("S1", dxfattribs={"height": 100, "insert": (0, 0), "halign": 1, "valign": 2, "align_point": (50, 60)})
msp.add_mtext("DN 100\\Pspád 2 %", dxfattribs={"insert": (7, 8), "char_height": 3, "width": 40})
msp.add_blockref("ZNACKA", (-743210.25, -1043210.5), dxfattribs={"rotation": 30}).add_auto_attribs({"CISLO": "12"})
msp.add_lwpolyline([(0, 0), (4000, 0), (4000, 3000), (0, 3000)], close=True)
msp.add_polyline2d([(5, 5), (6, 5), (6, 7)])
doc.saveas(sys.argv[1])
for e in ezdxf.readfile(sys.argv[1]).modelspace():
    print(describe(e))
# What is new against that drawing: a text or a vertex changed in place.
for e in msp.query("MTEXT POLYLINE"):
    if e.dxftype() == "MTEXT":
        e.text = "DN 125"
    else:
        e.vertices[1].dxf.location = (6, 6)
print("new:", *(e.dxftype() for e in new_entities(sys.argv[1], msp)))
PY
  )
  expected='CIRCLE on ZTI centre (-1250.5, 2000.0, 0.0) radius 150.0
ARC on 0 centre (10.0, 20.0, 0.0) radius 5.0 from 30.0° to 120.0°
TEXT on 0 "Příčka" at (1.0, 2.0, 0.0) height 2.5 rotated 90.0°
TEXT on 0 "S1" at (0.0, 0.0, 0.0) height 100.0 aligned 1,2 at (50.0, 60.0, 0.0)
MTEXT on 0 "DN 100\Pspád 2 %" at (7.0, 8.0, 0.0) height 3.0 width 40.0 attachment 1
INSERT on 0 block ZNACKA at (-743210.25, -1043210.5, 0.0) rotated 30.0° attributes CISLO="12"
LWPOLYLINE on 0 closed, 4 vertices (0.0, 0.0), (4000.0, 0.0), (4000.0, 3000.0), ...
POLYLINE on 0 3 vertices (5.0, 5.0, 0.0), (6.0, 5.0, 0.0), (6.0, 7.0, 0.0)
new: MTEXT POLYLINE'
  [ "$described" = "$expected" ] || fail "each kind of entity described as: $described"
fi

# Folders it did not make: refused with a word, left as they were.
mkdir "$work/mine"
echo "the user's notes" >"$work/mine/notes.txt"
echo "a file, no folder" >"$work/file"
for root in "$work/mine" "$work/file"; do
  out=$(run --root "$root")
  rc=$?
  [ "$rc" -eq 2 ] || fail "--root $root: exit code $rc, not 2"
  grep -q "^run_module: $root is not a runtime root this script made .*refusing to empty it" <<<"$out" ||
    fail "--root $root: no refusal in: $out"
done
[ "$(cat "$work/mine/notes.txt" 2>/dev/null)" = "the user's notes" ] || fail "the user's file is gone"
[ "$(cat "$work/file" 2>/dev/null)" = "a file, no folder" ] || fail "the file given as the root changed"

# A drawing the stand-in cannot open, in an empty folder of the user's: the
# product says so; ezdxf one line, no traceback; the companion's exit code.
printf 'no drawing at all\n' >"$work/damaged.dxf"
mkdir "$work/empty"
out=$(run --root "$work/empty" --drawing "$work/damaged.dxf")
rc=$?
[ "$rc" -ne 0 ] || fail "a drawing that cannot be opened: exit code 0"
grep -q 'Program CAD skončil dříve, než se k němu bylo možné připojit.' <<<"$out" ||
  fail "no message of the companion in: $out"
[ "$(grep -c '^  nothing: ezdxf cannot read the drawing (' <<<"$out")" -eq 1 ] || fail "no ezdxf line in: $out"
! grep -q 'Traceback' <<<"$out" || fail "a traceback in: $out"
[ -f "$work/empty/.run_module" ] || fail "no marker in the folder it filled"

# Its own folder again: emptied first (the stray file goes), then used.
echo stray >"$work/empty/stray.txt"
out=$(run --root "$work/empty" --drawing "$work/damaged.dxf")
[ ! -e "$work/empty/stray.txt" ] || fail "its own folder was not emptied: $out"
[ -f "$work/empty/drawings/damaged.dxf" ] || fail "the second run did not fill its folder: $out"

# A link to a folder it made, with or without a trailing slash: refused as a
# link, the folder behind it keeps its files.
echo "kept" >"$work/empty/keep.txt"
ln -s "$work/empty" "$work/link"
for root in "$work/link" "$work/link/" "$work/link//"; do
  out=$(run --root "$root")
  rc=$?
  [ "$rc" -eq 2 ] || fail "--root $root: exit code $rc, not 2"
  grep -q "^run_module: $work/link is not a runtime root this script made (it is a link)" <<<"$out" ||
    fail "--root $root: no refusal in: $out"
  [ "$(cat "$work/empty/keep.txt" 2>/dev/null)" = "kept" ] || fail "--root $root emptied the folder behind the link"
done
rm "$work/empty/keep.txt"

# A root of its own that holds the build folder it is given: refused, the
# build left as it was.
mkdir -p "$work/holder/build/bin"
touch "$work/holder/.run_module"
for file in "$build"/bin/*; do ln -s "$file" "$work/holder/build/bin/"; done
out=$("$here/run_module.sh" --root "$work/holder" "$work/holder/build" VxFolderProbe.vrx FolderProbeLine 2>&1)
rc=$?
[ "$rc" -eq 2 ] || fail "a root holding the build: exit code $rc, not 2: $out"
grep -q "^run_module: $work/holder is not a runtime root this script made (it holds $work/holder/build)" <<<"$out" ||
  fail "a root holding the build: no refusal in: $out"
[ -e "$work/holder/build/bin/vornexlt" ] || fail "the build inside the root was deleted"

# The drawing and the dialog script given from inside the root it empties
# (the drawing an earlier run left there): copied first, then used.
printf '# answers\nok\n' >"$work/empty/answers.txt"
out=$(run --root "$work/empty" --drawing "$work/empty/drawings/damaged.dxf" --dialogs "$work/empty/answers.txt")
rc=$?
! grep -q 'cannot stat' <<<"$out" || fail "a file given inside the root was lost: $out"
grep -q 'Program CAD skončil dříve, než se k němu bylo možné připojit.' <<<"$out" ||
  fail "the run inside its root did not reach the companion: exit code $rc: $out"
[ "$(cat "$work/empty/drawings/damaged.dxf" 2>/dev/null)" = "no drawing at all" ] ||
  fail "the drawing given inside the root is not the run's: $out"
[ "$(cat "$work/empty/dialog_script.txt" 2>/dev/null)" = "$(printf '# answers\nok')" ] ||
  fail "the dialog script given inside the root is not the run's: $out"
grep -q "^run_module: the dialogs answered by $work/empty/dialog_script.txt" <<<"$out" ||
  fail "the run does not name its dialog script: $out"

# A misspelt export: refused before anything runs, by its name, with the module's exports.
out=$("$here/run_module.sh" --root "$work/typo" "$build" VxFolderProbe.vrx FolderProbeLinee 2>&1)
rc=$?
[ "$rc" -eq 2 ] || fail "a misspelt export: exit code $rc, not 2: $out"
grep -q "^run_module: VxFolderProbe.vrx has no export FolderProbeLinee; its exports: .*FolderProbeLine" <<<"$out" ||
  fail "a misspelt export is not named: $out"
[ ! -e "$work/typo" ] || fail "a misspelt export still made its runtime root"

# A command that asks: the chevrons between two picked borders (a point prompt
# for the band, a selection for the borders), answered from --answers.
printf 'dialog 148\nset 1019 "SIPKY"\nfocus 1009\nset 1009 "5"\nfocus 1011\nclick 207\ndialog 148\nok\n' \
  >"$work/chevron_dialogs.txt"
printf 'point 0,0\npoint 0,3000\npoint 0,0\npoint 4000,0\npoint 2000,3000\npoint 4000,1500\nstring\n' \
  >"$work/chevron_answers.txt"
out=$("$here/run_module.sh" --root "$work/chevrons" --dialogs "$work/chevron_dialogs.txt" \
  --answers "$work/chevron_answers.txt" "$build" Ts2D270.vrx chevronPlacing 2>&1)
rc=$?
[ "$rc" -eq 0 ] || fail "the chevrons with answers: exit code $rc: $out"
! grep -q 'script-timeout' <<<"$out" || fail "the chevrons waited out a prompt: $out"
grep -q '^  5 new entities$' <<<"$out" || fail "the chevrons with answers drew no five chevrons: $out"

if [ ${#failures[@]} -gt 0 ]; then
  printf 'FAILED: %s\n' "${failures[@]}"
  exit 1
fi
echo "run_module refuses the folders it did not make and links, keeps what it is given, reports an unopenable drawing in one line, names a misspelt export, answers prompts and shows what defines each kind of entity"
