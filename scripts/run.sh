#!/usr/bin/env bash
# Builds qvchart, qvpreview and qvwaypoints and starts qvchart in this
# terminal, with stand-ins for the suite's QV, QVW and QVA on the search path.
#
#   scripts/run.sh                  on the bundled sample data, in a fresh
#                                   scratch folder (build/session)
#   scripts/run.sh FOLDER           in FOLDER, on its own DEFAULTS; without
#                                   one it stops before anything is built
#                                   and says how to write one. A missing
#                                   waypoint file is made empty by qvchart.
#   scripts/run.sh --sample FOLDER  in FOLDER, made if missing, on the
#                                   sample's vessel and waypoints: its
#                                   DEFAULTS and the waypoint file that
#                                   DEFAULTS names are copied from the sample
#                                   where they are missing
#
# Nothing in FOLDER is ever deleted or written over. What the script did to
# the folder is said before qvchart starts and again after it ends, since
# qvchart's screen wipes the first telling.
#
# The printer output goes to PRINTER.PRN in the folder (appended to), unless
# QVCHART_PRINTER says otherwise. When the session printed something into a
# file there, that session's pages are rendered to PDF and PNG in the
# folder's preview/.
#
#   QVCHART_BUILD   a build folder whose programs are built already: then
#                   nothing is installed, configured or built (the tests)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${QVCHART_BUILD:-$root/build}
usage="usage: scripts/run.sh [--sample] [FOLDER]"

sample=0
named=
have_folder=0
for argument in "$@"; do
  case "$argument" in
    --sample) sample=1 ;;
    -h | --help)
      echo "$usage"
      exit 0
      ;;
    -*)
      echo "$usage" >&2
      exit 2
      ;;
    *)
      if [ $have_folder -eq 1 ]; then
        echo "$usage" >&2
        exit 2
      fi
      named=$argument
      have_folder=1
      ;;
  esac
done

# The steps of the README's "Use it with your own waypoints", for a folder
# that has no DEFAULTS yet.
if [ $have_folder -eq 1 ] && [ $sample -eq 0 ] && [ ! -e "$named/DEFAULTS" ]; then
  cat >&2 <<EOF
scripts/run.sh: $named has no DEFAULTS, the boat's details qvchart starts from.
Write one there, nine items on one line separated by commas and ended by CR
LF: vessel, captain, VHF call sign, registration, a suite item, the waypoint
file's extension, a suite item, and the two LORAN-C stations of the chain you
fish with:

    mkdir -p $(printf '%q' "$named") && cd $(printf '%q' "$named")
    printf 'SEA WITCH,CAPT MAY,WXY9876,FL 1234 AB,OFFSHORE,DAT,FEET,7980W,7980Y\r\n' > DEFAULTS

or try the folder on the sample's vessel and waypoints:

    scripts/run.sh --sample $(printf '%q' "$named")
EOF
  exit 1
fi

if [ -z "${QVCHART_BUILD:-}" ]; then
  bash "$root/scripts/setup.sh"
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQVCHART_TESTS=OFF \
    -DQVCHART_BENCH=OFF >/dev/null
  # Everything of this configuration, manual pages too, so that
  # cmake --install can follow.
  cmake --build "$build" -j"$(nproc)" >/dev/null
fi

# What the script did to the user's folder, one line each.
did=()
say_what_was_done() {
  local line
  for line in ${did[@]+"${did[@]}"}; do
    echo "$line"
  done
}
if [ $have_folder -eq 0 ]; then
  folder="$build/session"
  rm -rf "$folder"
  mkdir -p "$folder"
  cp "$root/sample/DEFAULTS" "$folder/DEFAULTS"
  cp "$build/sample/LOCATION.DAT" "$folder/$("$build/sample/waypoint_file_name" "$folder")"
  preview_name=chart
else
  if [ ! -d "$named" ]; then
    mkdir -p "$named"
    did+=("Made the folder $(cd "$named" && pwd)")
  fi
  folder=$(cd "$named" && pwd)
  preview_name=chart-$(date +%Y%m%d-%H%M%S)
  if [ $sample -eq 1 ]; then
    # cp -n: a file that is there already is never replaced.
    if [ ! -e "$folder/DEFAULTS" ]; then
      cp -n "$root/sample/DEFAULTS" "$folder/DEFAULTS"
      did+=("Copied the sample DEFAULTS into $folder")
    fi
    waypoints=$("$build/sample/waypoint_file_name" "$folder")
    if [ ! -e "$folder/$waypoints" ]; then
      cp -n "$build/sample/LOCATION.DAT" "$folder/$waypoints"
      did+=("Copied the sample waypoints into $folder/$waypoints")
    fi
  fi
fi
say_what_was_done

printer=${QVCHART_PRINTER:-PRINTER.PRN}
case "$printer" in
  /* | "|"*) ;;
  *) printer="$folder/$printer" ;; # qvchart runs in the folder
esac
printed_before=0
if [ -f "$printer" ]; then
  printed_before=$(stat -c %s "$printer")
fi

status=0
(cd "$folder" && PATH="$root/sample/siblings:$PATH" QVCHART_PRINTER="$printer" \
  "$build/app/qvchart") || status=$?

# Again, since qvchart's screen has wiped the first telling.
say_what_was_done

# Only this session's bytes: the file may hold earlier sessions' pages. The
# menu's empty lines alone print no page, and then there is no preview.
if [ -f "$printer" ] && [ "$(stat -c %s "$printer")" -gt "$printed_before" ]; then
  rendered=$(mktemp -d)
  tail -c +"$((printed_before + 1))" "$printer" |
    "$build/preview/qvpreview" - -o "$rendered/$preview_name.pdf" \
      -o "$rendered/$preview_name.png" >/dev/null 2>"$rendered/errors" || true
  if [ -f "$rendered/$preview_name.pdf" ]; then
    mkdir -p "$folder/preview"
    echo "Printer output: $printer"
    echo "Print preview of this session, one PDF and a PNG a page:"
    for page in "$rendered/$preview_name".pdf "$rendered/$preview_name"-*.png; do
      mv -n "$page" "$folder/preview/"
      echo "  $folder/preview/$(basename "$page")"
    done
    cat "$rendered/errors" >&2
  fi
  rm -rf "$rendered"
fi
exit "$status"
