# Sourced by the Windows installer tests (drive and build set): Wine's netsh knows no
# firewall, so a recorder stands in for it (in both system folders, for 64- and 32-bit callers),
# and the test sees what the installer asks. restore_netsh puts the real one back.
calls="$drive/netsh-calls.txt"
netsh_saved=$(mktemp -d)
for folder in system32 syswow64; do
  [ -e "$drive/windows/$folder/netsh.exe" ] && cp "$drive/windows/$folder/netsh.exe" "$netsh_saved/$folder"
  cp "$build/tests/netsh_recorder.exe" "$drive/windows/$folder/netsh.exe"
done
restore_netsh() {
  for folder in system32 syswow64; do
    if [ -e "$netsh_saved/$folder" ]; then cp "$netsh_saved/$folder" "$drive/windows/$folder/netsh.exe"
    else rm -f "$drive/windows/$folder/netsh.exe"; fi
  done
  rm -rf "$netsh_saved" "$calls"
}
export WINEDLLOVERRIDES="netsh.exe=n"
rm -f "$calls"
rule_added() {
  tr -d '\r' <"$calls" 2>/dev/null | grep -qF 'advfirewall firewall add rule name="Pelko" dir=in action=allow program="C:\Program Files\Pelko\Pelko.exe" protocol=UDP profile=domain,private enable=yes'
}
rule_deleted() {
  tr -d '\r' <"$calls" 2>/dev/null | grep -qF 'advfirewall firewall delete rule name="Pelko" program="C:\Program Files\Pelko\Pelko.exe"'
}
