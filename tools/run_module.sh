#!/usr/bin/env bash
# Runs one export of a module through the companion against the stand-in CAD,
# as a user picking it from the CAD's menu would, and shows what it drew:
#
#   tools/run_module.sh [options] <build folder> <module file> <export>
#
#   --drawing <file.dxf>   the drawing to work on (copied; default: the sample plan)
#   --dialogs <script>     the dialog script that answers the module's dialogs
#   --answers <file>       the CAD user's answers to the command's prompts: lines of
#                          the stand-in CAD's user script (cad/cad_script.h), played
#                          after the command is picked, e.g. "waitprompt", then
#                          "string _ALL" and "string " for a selection, or
#                          "point 40000,0" for a point; without them a command that
#                          asks waits out the CAD user's time-out
#   --root <folder>        the runtime root (default <build folder>/runmodule/<module>):
#                          a new or empty folder, or one an earlier run made (it holds
#                          the file .run_module), which is emptied first; any other
#                          folder, a link, and one that holds the build or the sources
#                          is refused, so that nothing of the user's is deleted
#
# The drawing, the dialog script and the module are copied before the root is
# emptied, so they may lie inside it (the drawing an earlier run left there).
#
# The steps are those of tools/main_job.sh: a fresh runtime root, the session
# installed by `vxcad --install`, the module (and its resource module
# <Name>.vxr, when the build made one) beside the companion, a command
# registry naming the export signed with a key pair made for the run, and a
# CAD user who marks the drawing as initialised (without that the companion
# first runs the drawing set-up module START.VRX, which is not installed, and
# the command never comes), picks the command, waits for its end and closes
# the CAD, which saves the drawing. Exit code: the companion's. What it needs
# built: cmake --build <build> --target vornexlt vxcad vxHook resource_modules
# vxregsign <the module's target>.
set -uo pipefail
src=$(readlink -f "$(dirname "$(readlink -f "$0")")/..")
me=run_module
source "$src/tools/session_lib.sh"

usage() {
  echo "usage: tools/run_module.sh [--drawing <file.dxf>] [--dialogs <script>] [--answers <file>]" \
    "[--root <folder>]" \
    "<build folder> <module file> <export>" >&2
  exit 2
}

drawing_in="$src/data/drawings/plan.dxf"
dialogs=
answers=
root=
while [ $# -gt 0 ]; do
  case "$1" in
    --drawing) [ $# -ge 2 ] || usage; drawing_in=$(readlink -f "$2"); shift 2 ;;
    --dialogs) [ $# -ge 2 ] || usage; dialogs=$(readlink -f "$2"); shift 2 ;;
    --answers) [ $# -ge 2 ] || usage; answers=$(readlink -f "$2"); shift 2 ;;
    --root) [ $# -ge 2 ] || usage; root=$2; shift 2 ;;
    -h | --help) usage ;;
    -*) echo "run_module: unknown option $1" >&2; usage ;;
    *) break ;;
  esac
done
[ $# -eq 3 ] || usage
build=$(readlink -f "$1")
bin="$build/bin"
module=$2
export_name=$3
# A bare name is the build's module.
[ -e "$module" ] || module="$bin/$module"
module=$(readlink -f "$module")
name=$(basename "$module")
for file in "$bin/vornexlt" "$bin/vornexlt.vxr" "$bin/vxHook.DLL" "$bin/vxcad" "$bin/vxregsign" "$module" \
  "$drawing_in" ${dialogs:+"$dialogs"} ${answers:+"$answers"}; do
  if [ ! -e "$file" ]; then
    echo "run_module: $file is missing (build it first)" >&2
    exit 1
  fi
done
if [[ ! $export_name =~ ^[A-Za-z_][A-Za-z0-9_]*$ ]]; then
  echo "run_module: $export_name is not an export name" >&2
  exit 2
fi
# A misspelt export would only end in the companion's error box: named here instead.
exports=$(nm -D --defined-only "$module" 2>/dev/null | awk '$2 == "T" { print $3 }' | sort)
if ! grep -qx "$export_name" <<<"$exports"; then
  echo "run_module: $(basename "$module") has no export $export_name; its exports:" $exports >&2
  exit 2
fi

root=${root:-$build/runmodule/${name%.*}}
# The root as the checks see it: "link/" names the link, not the folder behind
# it; the folders above it are resolved, the root itself never through a link.
while [[ $root == */ && $root != / ]]; do root=${root%/}; done
marker=.run_module
refuse_root() {
  echo "run_module: $root is not a runtime root this script made ($1);" \
    "refusing to empty it: give a new or empty folder with --root" >&2
  exit 2
}
[ -L "$root" ] && refuse_root "it is a link"
root=$(readlink -m "$root")
# Nor one that holds the build or the sources it runs from.
for tree in "$build" "$src"; do
  case "$tree/" in "$root"/*) refuse_root "it holds $tree" ;; esac
done
# Only a runtime root this script made is emptied.
if [ -f "$root/$marker" ] && [ ! -L "$root/$marker" ]; then
  emptied=1
elif [ -e "$root" ]; then
  if [ ! -d "$root" ] || [ -n "$(ls -A "$root")" ]; then
    refuse_root "it has no $marker"
  fi
fi

# What the run was given is copied before the root is emptied: any of it may
# lie inside the root.
given=$(mktemp -d) || exit 1
trap 'rm -rf "$given"' EXIT
cp "$drawing_in" "$given/drawing" && cp "$module" "$given/module" || exit 1
resources="${module%.*}.vxr"
if [ -e "$resources" ]; then
  cp "$resources" "$given/resources" || exit 1
fi
if [ -n "$dialogs" ]; then
  cp "$dialogs" "$given/dialogs" || exit 1
fi
if [ -n "$answers" ]; then
  cp "$answers" "$given/answers" || exit 1
fi
[ -n "${emptied:-}" ] && rm -rf "$root"
mkdir -p "$root/drawings"
chmod 700 "$root"
echo "made by tools/run_module.sh, which empties this folder on its next run here" >"$root/$marker"
drawing="$root/drawings/$(basename "$drawing_in")"
cp "$given/drawing" "$drawing"
cp "$given/drawing" "$root/before.dxf"
if [ -n "$dialogs" ]; then
  dialogs="$root/dialog_script.txt"
  cp "$given/dialogs" "$dialogs"
fi

# The CAD's user: waits for the companion's link, marks the drawing as
# initialised at 1:50 in millimetres, picks the command, answers its prompts
# (--answers), waits for the end of its undo group and closes the CAD.
{
  printf '%s\n' waitlink 'type _USERR1\n1511.2002\n_USERI1\n50\n' 'pick VXMODUL'
  if [ -n "$answers" ]; then cat "$given/answers" && echo; fi
  printf '%s\n' 'waitfor _.undo _end' close
} >"$root/session.txt"
install_session "$root" "$root/session.txt" module || exit 1
journal=$session_journal
cp "$given/module" "$program_folder/$name"
[ -e "$given/resources" ] && cp "$given/resources" "$program_folder/$(basename "$resources")"

# The command registry: the module's file and one command running the export.
printf -v registry '; run_module\r\n%s\r\n:%s:VXMODUL::%s:\r\n' "$name" "$export_name" "$export_name"
if ! sign_registry "$root" "$registry"; then
  echo "run_module: signing the command registry failed" >&2
  exit 1
fi

[ -n "$dialogs" ] && export VORNEX_DIALOG_SCRIPT="$dialogs"
export VORNEX_PICTURE_DIR="$root/pictures"
echo "run_module: $name $export_name on \"$drawing\" (runtime root $root)"
[ -n "$dialogs" ] && echo "run_module: the dialogs answered by $dialogs"
# Only a hung session is stopped.
timeout 600 "$companion" "$drawing"
rc=$?
report_session "$rc" "$journal" --record "message boxes" "$root/msgbox.log" \
  --record "dialogs shown" "$root/dialogs.log" --journal 'menu|cmd|error|unknown|script-timeout|save|exit' \
  --view "what the command drew, as an independent reader (ezdxf) sees it" "$drawing" "$root/before.dxf" <<'PY'
import sys, ezdxf
from ezdxf_render import describe, new_entities
# A drawing the CAD could not open is no drawing for ezdxf either: the CAD's
# message above says why, one line here.
try:
    msp = ezdxf.readfile(sys.argv[1]).modelspace()
    new = new_entities(sys.argv[2], msp)
except (OSError, ezdxf.DXFError) as error:
    print(f"nothing: ezdxf cannot read the drawing ({error})")
    sys.exit(0)
print(f"{len(new)} new entities")
# Each with what defines it: ends, centre and radius, text and where it
# stands, block and insertion point, vertices.
for e in new:
    print(describe(e))
PY
exit "$rc"
