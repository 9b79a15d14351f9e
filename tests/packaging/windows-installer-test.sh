#!/usr/bin/env bash
# The Windows installer as a user meets it, under Wine: installs silently, puts the programs
# under Program Files with a Start-menu shortcut and an uninstall entry, the installed Pelko.exe
# opens its window and closes as the user closes it, and the uninstaller leaves nothing behind.
# Usage: windows-installer-test.sh INSTALLER BUILD-DIR (WINEPREFIX and DISPLAY set)
set -uo pipefail
installer=$1
build=$2
: "${WINEPREFIX:?}" "${DISPLAY:?}"

drive="$WINEPREFIX/drive_c"
dir="$drive/Program Files/Pelko"
link="$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/Pelko.lnk"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Pelko'
version=$(grep -m1 '^project(Pelko VERSION' "$(dirname "$0")/../../CMakeLists.txt" |
          sed -E 's/.*VERSION ([0-9.]+).*/\1/')
files=(Pelko.exe pelko-cli.exe zarvo-sim.exe zarvo.lua Uninstall.exe)

# A recorder in netsh's place, to see what the installer asks of the firewall.
source "$(dirname "$0")/netsh-recorder.sh"
trap restore_netsh EXIT

fail() { echo "FAIL: $*"; exit 1; }
# Polls a condition for up to SECONDS.
within() {
  local seconds=$1; shift
  for _ in $(seq $((seconds * 5))); do "$@" && return 0; sleep 0.2; done
  return 1
}
gone() { [ ! -e "$1" ]; }
registered() { wine reg query "$key" >/dev/null 2>&1; }

# A leftover of an earlier run would hide what this one does.
if [ -e "$dir/Uninstall.exe" ]; then
  wine "$dir/Uninstall.exe" /S; within 30 gone "$dir"
fi

echo "installing $(basename "$installer") silently"
wine "$installer" /S || fail "the installer failed"
for f in "${files[@]}"; do
  [ -f "$dir/$f" ] || fail "$f was not installed"
done
cmp -s "$dir/Pelko.exe" "$build/app/Pelko.exe" || fail "the installed Pelko.exe is not the build's"
[ -f "$link" ] || fail "no Start-menu shortcut"
grep -aq 'P.e.l.k.o...e.x.e\|Pelko\.exe' "$link" || fail "the shortcut does not open Pelko.exe"
wine reg query "$key" /v DisplayVersion 2>/dev/null | grep -q "$version" ||
  fail "no uninstall entry of version $version"
wine "$dir/pelko-cli.exe" --version | tr -d '\r' | grep -qx "pelko-cli $version" ||
  fail "the installed pelko-cli does not answer --version"
rule_added || fail "no firewall rule was added: $(cat "$calls" 2>/dev/null)"
echo "installed: ${files[*]}, the shortcut, the uninstall entry, the firewall rule"

for value in Publisher EstimatedSize DisplayIcon; do
  wine reg query "$key" /v "$value" 2>/dev/null | grep -q "$value" || fail "the Apps entry has no $value"
done
size=$(wine reg query "$key" /v EstimatedSize 2>/dev/null | tr -d '\r' | awk '/EstimatedSize/ {print $3}')
[ $((size)) -ge 100 ] || fail "the estimated size ($size KB) is not the folder's"
wine reg query "$key" /v DisplayIcon 2>/dev/null | grep -q 'Pelko.exe,0' || fail "the Apps entry shows no icon"
echo "the Apps entry names its publisher, size ($((size)) KB) and icon"

# Installing again while Pelko runs closes it first, and leaves a whole installation.
wine 'C:\Program Files\Pelko\Pelko.exe' &
pelko=$!
# Pelko's window is up once it listens on its default port.
window() { ss -Huln 'sport = :3863' | grep -q .; }
within 20 window || fail "Pelko.exe did not start"
wine "$installer" /S || fail "installing over a running Pelko failed"
within 20 eval '! kill -0 '"$pelko"' 2>/dev/null' || { kill "$pelko"; fail "the installer left Pelko running"; }
for f in "${files[@]}"; do
  [ -f "$dir/$f" ] || fail "$f is missing after installing over a running Pelko"
done
echo "installing over a running Pelko closed it and installed everything"

# A tool that keeps running (it has no window to close) holds its file: the installer and the
# uninstaller change nothing and say so in their exit status.
wine 'C:\Program Files\Pelko\pelko-cli.exe' listen --port 45123 --seconds 120 &
cli=$!
trap 'kill "$cli" 2>/dev/null; restore_netsh' EXIT
listening() { ss -Huln 'sport = :45123' | grep -q .; }
within 30 listening || fail "pelko-cli did not start"
wine "$installer" /S
status=$?
[ $status -eq 3 ] || fail "installing while pelko-cli runs gave exit status $status, not 3"
# In place (_?=), so that its exit status is the uninstaller's own and not its launcher's; from a
# batch file, since _?= takes no quotes and Wine would quote a path with a space.
batch="$drive/uninstall-in-place.bat"
printf '@"C:\\Program Files\\Pelko\\Uninstall.exe" /S _?=C:\\Program Files\\Pelko\r\n@exit /b %%errorlevel%%\r\n' >"$batch"
wine cmd /c 'C:\uninstall-in-place.bat'
status=$?
[ $status -eq 3 ] || fail "uninstalling while pelko-cli runs gave exit status $status, not 3"
for f in "${files[@]}"; do
  [ -f "$dir/$f" ] || fail "$f went while pelko-cli ran"
done
registered || fail "the uninstall entry went while pelko-cli ran"
rm -f "$batch"
kill "$cli" 2>/dev/null
wait "$cli"
echo "with pelko-cli running, installer and uninstaller exit with 3 and change no file"

# The installed program opens its window; closing it (WM_CLOSE, as the close box does) ends it.
wine 'C:\Program Files\Pelko\Pelko.exe' &
pelko=$!
closed() { wine taskkill /im Pelko.exe >/dev/null 2>&1; }
within 20 window || { kill "$pelko" 2>/dev/null; fail "Pelko.exe did not open a window"; }
within 20 closed || { kill "$pelko" 2>/dev/null; fail "Pelko.exe could not be asked to close"; }
within 20 eval '! kill -0 '"$pelko"' 2>/dev/null' || { kill "$pelko"; fail "Pelko.exe did not close"; }
wait "$pelko"
status=$?
[ $status -eq 0 ] || fail "Pelko.exe ended with status $status"
echo "the installed Pelko.exe opened and closed"

rm -f "$calls"
echo "uninstalling silently while Pelko runs"
wine 'C:\Program Files\Pelko\Pelko.exe' &
pelko=$!
within 20 window || fail "Pelko.exe did not start"
wine "$dir/Uninstall.exe" /S || fail "the uninstaller failed"
within 20 eval '! kill -0 '"$pelko"' 2>/dev/null' || { kill "$pelko"; fail "the uninstaller left Pelko running"; }
within 30 gone "$dir" || fail "the program folder is still there: $(ls "$dir")"
gone "$link" || fail "the shortcut is still there"
registered && fail "the uninstall entry is still there"
rule_deleted || fail "the firewall rule was not removed: $(cat "$calls" 2>/dev/null)"
# The uninstaller runs from a copy of itself in the temporary folder, which the system deletes
# at the next restart: it must be marked so.
session='HKLM\System\CurrentControlSet\Control\Session Manager'
pending=$(wine reg query "$session" /v PendingFileRenameOperations 2>/dev/null | tr -d '\r')
for copy in "$drive"/users/*/Temp/~nsu*.tmp; do
  [ -e "$copy" ] || continue
  name=$(basename "$copy")
  grep -qF "$name" <<<"$pending" || fail "the uninstaller's copy $name is left, not marked for deletion"
  rm -rf "$copy"
done
wine reg delete "$session" /v PendingFileRenameOperations /f >/dev/null 2>&1
echo "nothing is left (the uninstaller's temporary copy was marked for deletion at restart)"
