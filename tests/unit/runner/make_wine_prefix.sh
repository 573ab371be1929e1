#!/bin/sh
# Makes the menu's Wine prefix for the Wine tests once per test run: $1/qobmenu/wine, as the runner names it
# under XDG_DATA_HOME. The first start of Wine fills a prefix, which takes tens of seconds.
set -e
rm -rf "$1"
mkdir -p "$1/qobmenu"
unset DISPLAY
export WINEPREFIX="$1/qobmenu/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine cmd /c exit
wineserver -w
