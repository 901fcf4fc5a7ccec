# The steps every session against the stand-in CAD shares, sourced by
# main_job.sh and run_module.sh once they have set $src (the source tree),
# $bin (the build's bin folder) and $me (the name their messages start with).

# install_session <runtime root> <CAD user script> <what>: the companion
# installed in its own runtime root with the stand-in CAD playing the script;
# sets $companion, $session_journal, $program_folder and $profile (the
# companion's common data folder, with its DAT folder made).
install_session() {
  export VORNEX_ROOT="$1"
  if ! "$bin/vxcad" --install "$bin" --cad "Script=$2" --cad SaveOnClose=1 >"$1/install.txt"; then
    echo "$me: installing the $3 session failed" >&2
    return 1
  fi
  companion=$(sed -n 's/^companion=//p' "$1/install.txt")
  session_journal=$(sed -n 's/^journal=//p' "$1/install.txt")
  program_folder=$(dirname "$companion")
  profile="$1/drives/c/ProgramData/Tessaro/Vornex LT"
  mkdir -p "$profile/DAT"
}

# sign_registry <run folder> <registry text, UTF-8>: the command registry
# (CP1250, CR LF: a comment, the module's file, then a line per command)
# signed with a key pair made now in <run folder>/keys (the private half
# stays there); its public half goes into $program_folder/config.ini as
# RegCmdsKey, the signed registry to $profile/regCmds.dat.
sign_registry() {
  local keys="$1/keys"
  mkdir -m 700 "$keys"
  printf '%s' "$2" | iconv -f UTF-8 -t CP1250 >"$keys/regCmds.txt"
  "$bin/vxregsign" keygen "$keys/private.pem" "$keys/public.key" &&
    "$bin/vxregsign" setting "$keys/public.key" "$program_folder/config.ini" &&
    "$bin/vxregsign" sign "$keys/private.pem" "$keys/regCmds.txt" "$profile/regCmds.dat"
}

# report_session <exit code> <CAD journal> [--record <label> <file>]... [--pictures <folder>]
#   [--journal <kinds>] [--view <heading> <argument>...]: what a session left, in the order given:
#   its exit code and the CAD's journal; a file it wrote under its label; the pictures in
#   <folder>; the CAD journal's lines of <kinds> (names joined by |); and, when ezdxf is
#   installed, "<heading>:" over what the Python script on standard input prints with the
#   arguments (tools/ on its module path).
report_session() {
  echo "$me: the companion ended with exit code $1"
  local journal=$2
  local -a pictures
  printf '%s: %-20s%s\n' "$me" "CAD journal:" "$journal"
  shift 2
  while [ $# -gt 0 ]; do
    case "$1" in
      --record)
        printf '%s: %-20s%s\n' "$me" "$2:" "$3"
        shift 3
        ;;
      --pictures)
        pictures=("$2"/*.png)
        if [ -e "${pictures[0]}" ]; then
          echo "$me: pictures of the dialogs as the script filled them:"
          printf '  %s\n' "${pictures[@]}"
        fi
        shift 2
        ;;
      --journal)
        if [ -f "$journal" ]; then
          echo "$me: what the CAD received:"
          grep -E "^($2) " "$journal" | sed 's/^/  /'
        fi
        shift 2
        ;;
      --view)
        shift
        break
        ;;
      *)
        echo "$me: report_session: unknown option $1" >&2
        return 2
        ;;
    esac
  done
  [ $# -gt 0 ] || return 0
  if [ -x /usr/bin/python3 ] && /usr/bin/python3 -c 'import ezdxf' 2>/dev/null; then
    echo "$me: $1:"
    shift
    PYTHONPATH="$src/tools" /usr/bin/python3 - "$@" | sed 's/^/  /'
  fi
}
