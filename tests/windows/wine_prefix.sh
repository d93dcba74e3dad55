#!/usr/bin/env bash
# wine_prefix.sh make|remove PREFIX WINE: makes the Wine prefix the Windows
# tests run in (Wine's first start in it is the slow one) or removes it.
set -eu
action=$1 prefix=$2 wine=$3
export WINEPREFIX=$prefix WINEDEBUG=-all
case $action in
  make)
    rm -rf "$prefix"
    "$wine" wineboot --init > /dev/null 2>&1
    [[ -d $prefix/drive_c ]] && echo "1 passed, 0 failed"
    ;;
  remove)
    wineserver -k 2>/dev/null || true
    rm -rf "$prefix"
    echo "1 passed, 0 failed"
    ;;
esac
