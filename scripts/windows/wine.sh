# Shared by the Windows scripts that run Wine.

# Wine's temporary folders go with the run: its server's folder for this
# prefix (Debian's Wine names a folder of its own in the prefix's file
# "wineserver"; Wine's own uses /tmp/.wine-UID/server-DEV-INODE), and the
# prefix's Temp folders.
wine_temp_gone() {
  local own="$WINEPREFIX/wineserver" name
  if [ -f "$own" ]; then
    name="$(cat "$own")"
    if [[ "$name" =~ ^wine-[A-Za-z0-9]+$ ]]; then rm -rf "${TMPDIR:-/tmp}/$name"; fi
    rm -f "$own"
  fi
  rm -rf "/tmp/.wine-$(id -u)/$(printf 'server-%x-%x' "0x$(stat -c %D "$WINEPREFIX")" "$(stat -c %i "$WINEPREFIX")")"
  rmdir "/tmp/.wine-$(id -u)" 2>/dev/null || true
  rm -rf "$WINEPREFIX"/drive_c/windows/temp/* "$WINEPREFIX"/drive_c/users/*/AppData/Local/Temp/* 2>/dev/null || true
}
