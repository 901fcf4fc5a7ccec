#!/usr/bin/env bash
# The main job, run by ./setup.sh run with the optimised build's folder: the
# companion starts the stand-in CAD on a sample drawing in a fresh runtime
# root, the CAD's scripted user works a little and closes it, the companion
# ends. Prints where the CAD's journal, the companion's event log and the
# resulting drawing are.
set -uo pipefail
build=$(readlink -f "${1:?build folder}")
src=$(readlink -f "$(dirname "$(readlink -f "$0")")/..")
root="$build/mainjob"
bin="$build/bin"

for program in vornexlt vxcad vxregsign; do
  if [ ! -x "$bin/$program" ]; then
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
# The companion's event log records everything up to severity 4 (its profile
# folder is the common data folder, C:\ProgramData\Tessaro\Vornex LT).
profile="$root/drives/c/ProgramData/Tessaro/Vornex LT"
mkdir -p "$profile/DAT"
printf '[LOG]\r\nSEVERITY=4\r\n' >"$profile/DAT/VORNEXLT.DAT"

# The command registry: a key pair made now (the private half stays in this
# run's folder), its public half as config.ini's RegCmdsKey, and regCmds.dat
# signed with it in the common data folder. Its one command runs menu strings
# through the companion's own export; the session picks it from a menu.
keys="$root/keys"
mkdir -m 700 "$keys"
program_folder=$(dirname "$companion")
printf '; příkazy registru hlavní úlohy\r\nVORNEXLT.EXE\r\n:Ukázka registru:VXDEMO:obrys místnosti:acltRunMenuString:_setenv;VXLT_REG;1;:_line;1000,1000;3000,1000;3000,2500;1000,2500;1000,1000;;\r\n' |
  iconv -f UTF-8 -t CP1250 >"$keys/regCmds.txt"
if ! "$bin/vxregsign" keygen "$keys/private.pem" "$keys/public.key" ||
   ! "$bin/vxregsign" setting "$keys/public.key" "$program_folder/config.ini" ||
   ! "$bin/vxregsign" sign "$keys/private.pem" "$keys/regCmds.txt" "$profile/regCmds.dat"; then
  echo "main_job: signing the command registry failed" >&2
  exit 1
fi

echo "main_job: starting $companion with \"$drawing\""
timeout 120 "$companion" "$drawing"
rc=$?
eventlog=$(find "$root" -name eventlog.bin -print -quit)
echo "main_job: the companion ended with exit code $rc"
echo "main_job: CAD journal:        $journal"
echo "main_job: companion log:      ${eventlog:-(none written)}"
echo "main_job: message boxes:      $root/msgbox.log"
echo "main_job: resulting drawing:  $drawing"
if [ -f "$journal" ]; then
  echo "main_job: what the CAD received:"
  grep -E '^(start|window|dde-client|link|cmd|user|menu|unknown|error|save|exit) ' "$journal" | sed 's/^/  /'
fi
if [ -x /usr/bin/python3 ] && /usr/bin/python3 -c 'import ezdxf' 2>/dev/null; then
  echo "main_job: the resulting drawing as an independent reader (ezdxf) sees it:"
  /usr/bin/python3 - "$drawing" <<'PY' | sed 's/^/  /'
import collections, sys, ezdxf
doc = ezdxf.readfile(sys.argv[1])
count = collections.Counter((e.dxftype(), e.dxf.layer) for e in doc.modelspace())
print(doc.dxfversion, ", ".join(f"{n} {t} on {l}" for (t, l), n in sorted(count.items())))
PY
fi
exit $rc
