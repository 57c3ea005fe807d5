#!/usr/bin/env bash
# Two ShowDlg calls in a row, each running a yearly query against a fresh
# demo database, under valgrind's memcheck: nothing definitely lost and no
# invalid access. (The stripped Firebird engine, unloaded at exit, reports
# uninitialised-value checks of its own that no frame of ours is in.)
# Usage: valgrind_showdlg.sh BIN_DIR
set -euo pipefail
BIN="$1"
work=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
"$BIN/makedemodb" --dir "$work" >/dev/null
mkdir -p "$work/config/Borland"
cat > "$work/config/Borland/DBExpress.conf" <<CONF
[General]
Connection%20Registry%20File=$work/dbxconnections.ini
Driver%20Registry%20File=$work/dbxdrivers.ini
CONF
export XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=offscreen
# The driver is found beside the plug-in; the connection files through the settings above.
valgrind --leak-check=full --show-leak-kinds=definite --num-callers=40 --log-file="$work/memcheck.log" \
  "$BIN/demohost" --headless --calls 2 --year 2025 --query >"$work/out.txt" 2>&1
grep -v propagateSizeHints "$work/out.txt" || true
grep -E "definitely lost|ERROR SUMMARY" "$work/memcheck.log"
fail=0
grep -q "definitely lost: 0 bytes in 0 blocks" "$work/memcheck.log" || { echo "a definite leak:"; fail=1; }
if grep -qE "Invalid (read|write|free)|Mismatched free|Source and destination overlap" "$work/memcheck.log"; then
  echo "an invalid access:"; fail=1
fi
[ "$(grep -c 'ShowDlg returned 0' "$work/out.txt")" -eq 2 ] || { echo "ShowDlg did not return 0 twice"; fail=1; }
if grep -q "error box" "$work/out.txt"; then echo "a query failed"; fail=1; fi
if [ $fail -ne 0 ]; then cat "$work/memcheck.log"; exit 1; fi
echo "1 passed, 0 failed"
