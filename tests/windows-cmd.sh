#!/bin/sh
# The README's line for cmd, run by wine's cmd.exe from the program's folder, as a user would.
# Usage: windows-cmd.sh PROGRAM.exe
cd "$(dirname "$1")" || exit 1
line="echo 100| $(basename "$1")"
got=$(timeout -k 5 120 wine cmd /c "$line") || { echo "cmd /c '$line' failed: $got"; exit 1; }
[ "$got" = 120 ] || { echo "cmd /c '$line' wrote '$got', want 120"; exit 1; }
