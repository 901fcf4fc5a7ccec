#!/usr/bin/env bash
# The README's main job as a test: run against a build folder, it must end
# with exit code 0 having drawn both descriptions, with no script step timed
# out, no CAD error, no message box, both dialog pictures saved and the
# drawing rendered by ezdxf's drawing add-on.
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

if [ ${#failures[@]} -gt 0 ]; then
  printf '%s\n' "$out"
  printf 'FAILED: %s\n' "${failures[@]}"
  exit 1
fi
echo "main job: both descriptions drawn"
