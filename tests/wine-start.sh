#!/bin/sh
# Makes the wine prefix $WINEPREFIX, of the kind $WINEARCH names (win32, or win64 where 32-bit
# programs run under WoW64), and starts a persistent wineserver for it.  Their output goes to a
# file in the prefix, never to the caller: wine's helper processes outlive this script, and must
# not hold the caller's pipes.  A boot that hangs is ended after four minutes, and its server
# with it.  Stop the server with wineserver -k.
: "${WINEPREFIX:?set WINEPREFIX}" "${WINEARCH:?set WINEARCH to win32 or win64}"
export WINEDLLOVERRIDES='mscoree,mshtml,winemenubuilder.exe='  # no installers while booting
mkdir -p "$WINEPREFIX" || exit 1
log=$WINEPREFIX/boot.log
if ! { wineserver -p && timeout -k 5 240 wine wineboot -i; } </dev/null >"$log" 2>&1; then
    wineserver -k 2>/dev/null
    echo "wine could not boot a $WINEARCH prefix in $WINEPREFIX (win32 needs wine32; win64 needs"
    echo "wine64 and, for 32-bit programs, wine32):"
    cat "$log"
    exit 1
fi
