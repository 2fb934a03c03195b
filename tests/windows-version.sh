#!/bin/sh
# The Windows program must carry version information that Windows shows in its properties.
# Usage: windows-version.sh WINDRES PROGRAM.exe VERSION   (VERSION as major.minor.patch)
windres=$1 exe=$2 version=$3
rc=$("$windres" -i "$exe" -O rc) || { echo "$exe: its resources cannot be read"; exit 1; }
numbers=$(echo "$version" | sed 's/\./, /g')
failed=0
for want in "FILEVERSION $numbers, 0" "PRODUCTVERSION $numbers, 0" \
    "VALUE \"FileVersion\", \"$version.0\"" "VALUE \"ProductVersion\", \"$version.0\"" \
    'VALUE "ProductName", "nearest-factorial"' 'VALUE "FileDescription", "[^"]' \
    'VALUE "OriginalFilename", "nearest-factorial.exe"'; do
    echo "$rc" | grep -q "^ *$want" || { echo "$exe: no $want"; failed=1; }
done
[ $failed -eq 0 ] && echo "$exe: version $version.0"
exit $failed
