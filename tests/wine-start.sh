#!/bin/sh
# Makes the wine prefix $WINEPREFIX and starts a persistent wineserver for it.  All their output
# goes to /dev/null: wine's helper processes outlive this script, and must not hold the caller's
# pipes.  Stop the server with wineserver -k.
export WINEDLLOVERRIDES='mscoree,mshtml,winemenubuilder.exe='  # no installers while booting
mkdir -p "$WINEPREFIX" && { wineserver -p && wine wineboot -i; } </dev/null >/dev/null 2>&1
