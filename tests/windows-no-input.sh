#!/usr/bin/env bash
# The program started with no standard input handle at all, as a service or a window may start a
# console program (tests/no-input.cpp starts it so): no answer, exit status 1, and one line on
# standard error saying why.
# Usage: windows-no-input.sh [EMULATOR...] NO-INPUT.exe PROGRAM.exe
set -u
run=("${@:1:$# - 2}") launcher=${*: -2:1} program=${*: -1}
cd "$(dirname "$program")" || exit 1
answer=$(mktemp) || exit 1
trap 'rm -f "$answer"' EXIT
want='nearest-factorial: cannot read the input: Bad file descriptor'
said=$(timeout -k 5 120 "${run[@]}" "./${launcher##*/}" "${program##*/}" 2>&1 >"$answer")
status=$?
said=${said%$'\r'}  # the line end of Windows' text mode
if [[ $status -ne 1 || $said != "$want" || -s $answer ]]; then
    echo "FAIL started with no standard input: exit status $status, answer '$(<"$answer")'," \
        "standard error '$said'; want 1, none, and '$want'"
    exit 1
fi
echo "started with no standard input: exit status 1, and '$want'"
