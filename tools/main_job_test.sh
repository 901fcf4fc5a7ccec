#!/usr/bin/env bash
# The README's main job as a test: run against a build folder, it must end
# with exit code 0 having worked all four sessions (the descriptions, the
# riser section, the ts2d270 module, the water supply), each with no script
# step timed out, no CAD error, no message box, ezdxf's audit clean, the
# figures an independent computation gives, and every picture (the dialogs'
# and ezdxf's drawing add-on's) saved and not blank.
set -uo pipefail
build=$(readlink -f "${1:?build folder}")
here=$(dirname "$(readlink -f "$0")")
out=$("$here/main_job.sh" "$build" 2>&1)
rc=$?
root="$build/mainjob"
failures=()
fail() { failures+=("$1"); }

[ "$rc" -eq 0 ] || fail "the main job ended with $rc"
journal="$root/vxcad/journal.log"
if [ -f "$journal" ]; then
  bad=$(grep -E '^(script-timeout|error|unknown) ' "$journal")
  [ -z "$bad" ] || fail "the CAD's journal has: $bad"
else
  fail "no CAD journal"
fi
[ ! -s "$root/msgbox.log" ] || fail "message boxes: $(cat "$root/msgbox.log")"
for picture in mainjob_sdruzeny_odkaz.png mainjob_odkaz.png; do
  [ -s "$root/pictures/$picture" ] || fail "no picture $picture"
done
# What the independent reader saw: the combined leader (text, LEADER, three
# row lines) and the single leader (text, LEADER, its underline), each LEADER
# with its arrowhead's size overridden.
grep -q '^  2 descriptions ' <<<"$out" || fail "not two descriptions"
grep -q ': 1 LEADER on POPISY, 3 LINE on POPISY, 1 MTEXT on POPISY$' <<<"$out" || fail "no combined leader"
grep -q ': 1 LEADER on POPISY, 1 LINE on POPISY, 1 MTEXT on POPISY$' <<<"$out" || fail "no single leader"
[ "$(grep -c 'LEADER overrides DIMSCALE=1.0 DIMASZ=125.0 ' <<<"$out")" -eq 2 ] || fail "LEADER overrides"
grep -q '^  audit: 0 errors' <<<"$out" || fail "ezdxf's audit"
# An independent renderer draws it (and the picture is there).
grep -q '^  render: saved ' <<<"$out" || fail "ezdxf's drawing add-on: $(grep '^  render: ' <<<"$out")"
[ -s "$root/pictures/mainjob_drawing.png" ] || fail "no picture mainjob_drawing.png"

# The riser section: its session clean, one stack of the three floors with
# its parts, flow and capacity, the plan's labels and pipes, both pictures.
riser_journal="$root/riser/vxcad/journal.log"
if [ -f "$riser_journal" ]; then
  bad=$(grep -E '^(script-timeout|error|unknown) ' "$riser_journal")
  [ -z "$bad" ] || fail "the riser session's journal has: $bad"
else
  fail "no CAD journal of the riser session"
fi
[ ! -s "$root/riser/msgbox.log" ] || fail "riser message boxes: $(cat "$root/riser/msgbox.log")"
grep -q '^  floor lines at levels 0, 3450, 3600, 7050, 7200, 10650, 10800 ' <<<"$out" || fail "riser floors"
grep -q '^  stack at x .*: 6 parts, DN from foot to top 110 110 110 110 110 110; Q = 5.000 l/s, Qmax = 6.359 l/s$' \
  <<<"$out" || fail "the riser's stack"
grep -q '^  3 stand labels in the plan (DRENIX data); the plan.s pipes with DN: 110 110 110 50 50 50 50 50 50$' \
  <<<"$out" || fail "the riser's plan labels and pipes"
for picture in mainjob_rez_kanalizaci.png mainjob_riser_section.png mainjob_riser_drawing.png; do
  [ -s "$root/pictures/$picture" ] || fail "no picture $picture"
done

# session_clean <runtime root> <what>: the session's journal without a timed-out
# step, a CAD error or an unknown command, and no message box.
session_clean() {
  local journal="$1/vxcad/journal.log"
  if [ -f "$journal" ]; then
    bad=$(grep -E '^(script-timeout|error|unknown) ' "$journal")
    [ -z "$bad" ] || fail "the $2 session's journal has: $bad"
  else
    fail "no CAD journal of the $2 session"
  fi
  [ ! -s "$1/msgbox.log" ] || fail "$2 message boxes: $(cat "$1/msgbox.log")"
}

# The ts2d270 session: the description's three rows, its bubble; five
# chevrons 500 apart from wall to wall; IPE 300 and HEB 200, each with the
# published section area (EN 10365: 53.8 and 78.1 cm2) and its axes.
session_clean "$root/ts2d270" ts2d270
for row in 'Ocelový sloup HEB 200' 'S235, nátěr RAL 7016' 'kotvení M20'; do
  grep -q "^    row '$row' at " <<<"$out" || fail "the description's row $row"
done
grep -q '^  5 chevrons at x 5000 5500 6000 6500 7000, spacing 500 500 500 500, from/to y \[(0, 6000)\]$' \
  <<<"$out" || fail "the chevrons"
section_area() { # section_area <name> <published cm2>: one such section, its outline's area within 0.5 %
  local line area
  line=$(grep "^  section $1: " <<<"$out")
  [ "$(grep -c . <<<"$line")" -eq 1 ] || fail "not one section $1: $line"
  line=$(head -n 1 <<<"$line")
  area=$(sed -n 's/.*outline area \([0-9.]*\) cm2.*/\1/p' <<<"$line")
  if [ -z "$area" ] || ! awk -v a="$area" -v p="$2" 'BEGIN { exit !(a > p * 0.995 && a < p * 1.005) }'; then
    fail "section $1: outline area ${area:-none} cm2, published $2 cm2"
  fi
  grep -q ', [1-9][0-9]* axes on ' <<<"$line" || fail "section $1 without its axes"
}
section_area 'IPE 300' 53.8
section_area 'HEB 200' 78.1

# The water supply: every pipe sized as computed over the network (d = 35.7
# sqrt(Q/v), Q = sqrt(sum of qa^2) of the taps and mixers beyond it, v 1.5
# m/s, the first plastic size whose bore is not below d), the plastic pipe's
# material; the main supply feeding the three taps with 25x3.5 (bore 18 mm).
session_clean "$root/water" water-supply
grep -q '^  16 pipes, 16 with the Dimenze computed over the network$' <<<"$out" ||
  fail "the water pipes' sizes: $(grep '^  pipe \|pipes, ' <<<"$out")"
grep -q '^  pipe S 0,0-1000,0: Dimenze 25x3.5, Materiál Plastové potrubí; feeds 3 taps and 0 mixers, design flow Q = 0.346 l/s, d = 17.2 mm, size 25x3.5$' \
  <<<"$out" || fail "the water main's size"
[ "$(grep -c '^  pipe .*Materiál Plastové potrubí;' <<<"$out")" -eq 16 ] || fail "the water pipes' material"

# Every drawing audited clean and rendered; every picture there and not blank.
[ "$(grep -c '^  audit: 0 errors' <<<"$out")" -eq 4 ] || fail "ezdxf's audit of the four drawings"
[ "$(grep -c '^  render: saved ' <<<"$out")" -eq 10 ] || fail "ezdxf's drawing add-on: $(grep '^  render: ' <<<"$out")"
for picture in mainjob_popis270.png mainjob_typ_popisu.png mainjob_sipky.png mainjob_profil_ipe300.png \
  mainjob_profil_heb200.png mainjob_ts2d270_drawing.png mainjob_ts2d270_popis.png mainjob_ts2d270_sipky.png \
  mainjob_ts2d270_ipe300.png mainjob_ts2d270_heb200.png mainjob_vodovod_trasa.png mainjob_water_drawing.png \
  mainjob_water_pipes.png; do
  [ -s "$root/pictures/$picture" ] || fail "no picture $picture"
done
blank=$(PYTHONPATH="$here" /usr/bin/python3 - "$root"/pictures/*.png <<'PY'
import sys
from ezdxf_render import picture_ink
for picture in sys.argv[1:]:
    if picture_ink(picture) < 200:
        print(picture)
PY
)
[ -z "$blank" ] || fail "blank pictures: $blank"

if [ ${#failures[@]} -gt 0 ]; then
  printf '%s\n' "$out"
  printf 'FAILED: %s\n' "${failures[@]}"
  exit 1
fi
echo "main job: the descriptions, the riser section, the ts2d270 session and the water supply drawn"
