#!/usr/bin/env bash
# The MSI package as a managed desk deploys it, under Wine: msiexec /i /qn puts the programs
# under Program Files with a Start-menu shortcut and an Apps entry, the installed Pelko.exe opens
# and closes, a later version replaces this one (one Apps entry), and msiexec /x /qn leaves
# nothing behind. Then the portable zip: the programs and the dissector, ready to run.
# Usage: windows-msi-test.sh MSI ZIP BUILD-DIR (WINEPREFIX and DISPLAY set)
set -uo pipefail
msi=$1
zip=$2
build=$3
: "${WINEPREFIX:?}" "${DISPLAY:?}"

drive="$WINEPREFIX/drive_c"
dir="$drive/Program Files/Pelko"
# Wine's msi puts a per-machine shortcut into the user's Start menu; Windows into everyone's.
links=("$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/Pelko.lnk"
       "$drive/users/$(id -un)/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Pelko.lnk")
uninstall='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
version=$(grep -m1 '^project(Pelko VERSION' "$(dirname "$0")/../../CMakeLists.txt" |
          sed -E 's/.*VERSION ([0-9.]+).*/\1/')
files=(Pelko.exe pelko-cli.exe zarvo-sim.exe zarvo.lua)
work=$(mktemp -d)

# A recorder in netsh's place, to see what the installer asks of the firewall.
source "$(dirname "$0")/netsh-recorder.sh"
trap 'rm -rf "$work"; restore_netsh' EXIT

fail() { echo "FAIL: $*"; exit 1; }
within() {
  local seconds=$1; shift
  for _ in $(seq $((seconds * 5))); do "$@" && return 0; sleep 0.2; done
  return 1
}
shortcut() { for l in "${links[@]}"; do [ -f "$l" ] && return 0; done; return 1; }
# The Apps entries named Pelko: "key version" lines.
entries() {
  wine reg query "$uninstall" /s 2>/dev/null | tr -d '\r' | awk '
    /^HKEY_/ { key = $0 } / DisplayName / && $NF == "Pelko" { named[key] = 1 }
    / DisplayVersion / { v[key] = $NF } END { for (k in named) print k, v[k] }'
}
window() { ss -Huln 'sport = :3863' | grep -q .; }

# What another test or an earlier run left would hide what this one does.
if [ -e "$dir/Uninstall.exe" ]; then
  wine "$dir/Uninstall.exe" /S
  within 30 eval '[ ! -e "$dir" ]'
fi

echo "installing $(basename "$msi") with msiexec /i /qn"
wine msiexec /i "$(winepath -w "$msi")" /qn || fail "msiexec /i failed"
for f in "${files[@]}"; do
  [ -f "$dir/$f" ] || fail "$f was not installed"
done
cmp -s "$dir/Pelko.exe" "$build/app/Pelko.exe" || fail "the installed Pelko.exe is not the build's"
shortcut || fail "no Start-menu shortcut"
[ "$(entries | wc -l)" -eq 1 ] || fail "not one Apps entry: $(entries)"
entries | grep -q " $version\$" || fail "the Apps entry is not of version $version: $(entries)"
key=$(entries | cut -d' ' -f1)
wine reg query "$key" /v Publisher 2>/dev/null | grep -q "The Pelko developers" ||
  fail "the Apps entry names no publisher"
rule_added || fail "no firewall rule was added: $(cat "$calls" 2>/dev/null)"
echo "installed: ${files[*]}, the shortcut, the Apps entry, the firewall rule"

wine 'C:\Program Files\Pelko\Pelko.exe' &
pelko=$!
within 20 window || { kill "$pelko"; fail "the installed Pelko.exe did not open its window"; }
wine taskkill /im Pelko.exe >/dev/null 2>&1
within 20 eval '! kill -0 '"$pelko"' 2>/dev/null' || { kill "$pelko"; fail "Pelko.exe did not close"; }
wait "$pelko" || fail "Pelko.exe ended with an error"
echo "the installed Pelko.exe opened and closed"

# A later version, made from the same source with another version number, replaces this one.
# Windows Installer compares the first three parts of a version only.
IFS=. read -r major minor patch _ <<<"$version"
later=$major.$minor.$((patch + 1)).0
sed "s/Version=\"$version\"/Version=\"$later\"/" "$build/Pelko.wxs" >"$build/later.wxs"
(cd "$build" && wixl --arch x64 --output "$work/later.msi" later.wxs) || fail "wixl failed"
rm -f "$build/later.wxs"
wine msiexec /i "$(winepath -w "$work/later.msi")" /qn || fail "installing version $later failed"
[ "$(entries | wc -l)" -eq 1 ] || fail "version $later sits beside the earlier one: $(entries)"
entries | grep -q " $later\$" || fail "version $later did not replace $version: $(entries)"
echo "version $later replaced version $version"

rm -f "$calls"
wine msiexec /x "$(winepath -w "$work/later.msi")" /qn || fail "msiexec /x failed"
rule_deleted || fail "the firewall rule was not removed: $(cat "$calls" 2>/dev/null)"
[ ! -e "$dir" ] || fail "the program folder is still there: $(ls "$dir")"
shortcut && fail "the shortcut is still there"
[ -z "$(entries)" ] || fail "an Apps entry is still there: $(entries)"
wine reg query 'HKLM\Software\Pelko' >/dev/null 2>&1 && fail "HKLM\\Software\\Pelko is still there"
echo "msiexec /x left nothing behind"

# The portable zip: one folder with the programs and the dissector; they run from there.
unzip -q "$zip" -d "$work/portable" || fail "the zip does not unpack"
folder="$work/portable/Pelko-$version"
for f in "${files[@]}"; do
  [ -f "$folder/$f" ] || fail "the zip has no $f"
done
[ "$(find "$work/portable" -type f | wc -l)" -eq ${#files[@]} ] || fail "the zip holds more than the programs"
wine "$folder/pelko-cli.exe" --version | tr -d '\r' | grep -qx "pelko-cli $version" ||
  fail "pelko-cli.exe from the zip does not run"
echo "the portable zip holds ${files[*]}, and they run from it"
