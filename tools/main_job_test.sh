#!/usr/bin/env bash
# The README's main job as a test: run against a build folder, it must end
# with exit code 0 having drawn both descriptions and the riser section, with
# no script step timed out, no CAD error, no message box, the dialogs'
# pictures saved and both drawings rendered by ezdxf's drawing add-on.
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
[ "$(grep -c '^  audit: 0 errors' <<<"$out")" -eq 2 ] || fail "ezdxf's audit of both drawings"
[ "$(grep -c '^  render: saved ' <<<"$out")" -eq 2 ] || fail "ezdxf's drawing add-on on both drawings"
for picture in mainjob_rez_kanalizaci.png mainjob_riser_section.png; do
  [ -s "$root/pictures/$picture" ] || fail "no picture $picture"
done

if [ ${#failures[@]} -gt 0 ]; then
  printf '%s\n' "$out"
  printf 'FAILED: %s\n' "${failures[@]}"
  exit 1
fi
echo "main job: both descriptions and the riser section drawn"
