#!/usr/bin/env bash
# TLBackup's unattended backups as a scheduler runs them, the whole process (start-up, detection,
# the server's BACKUP or the database snapshot, the archive), each beside its yardstick on the same
# data, alternately (A B A B; one round to warm the caches, then the rounds counted):
#   Prisverk 2, 100 MB of quote lines:     tlbackup MAAL=... PROG=Prisverk2 OVERSKRIV  beside  pigz -1 of the database file
#   Devared, 2,000 documents and invoices:  tlbackup MAAL=... PROG=Devared OVERSKRIV    beside  tar c | pigz -1 of the folder
#   tools/bench/tlbackup_unattended.sh [build-folder] [rounds, at least 7]
# Prints the medians and the median of the rounds' ratios. The data is made once by the build's
# tools/bench/tlbackup_bench_data (about a minute) and copied.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
rounds=${2:-7}
((rounds >= 7)) || rounds=7
work=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT

quotes=$("$build/tools/bench/tlbackup_bench_data" tilbud 100 2>/dev/null)
tree=$("$build/tools/bench/tlbackup_bench_data" devared 2>/dev/null)

export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" XDG_CONFIG_HOME="$work/home/.config" \
  XDG_STATE_HOME="$work/home/.local/state" TAVLUND_MACHINE_ROOT="$work/machine" QT_QPA_PLATFORM=offscreen
mkdir -p "$HOME/Documents" "$work/pv2" "$work/out" "$XDG_CONFIG_HOME/tavlund"

# Tavlund Prisverk 2 on the stand-in, with the quote database.
"$build/bin/tlsqlserver" create-instance TAVLUND --sa-password 'Lur4pis!' >/dev/null
"$build/bin/tlsqlserver" create-database TAVLUND TLKalk2 >/dev/null
db="$TAVLUND_MACHINE_ROOT/mssql/TAVLUND/Data/TLKalk2.sqlite"
cp "$quotes" "$db"
printf '[db]\r\ndatasrc=(local)\\TAVLUND\r\ndatabase=TLKalk2\r\nuid=sa\r\npwd=Lur4pis!\r\n' >"$work/pv2/tlkalk.ini"
# Devared installed in a folder of its own, its invoices beside the program.
cp -a "$tree" "$work/devared"
echo program >"$work/devared/devared"
hive="$TAVLUND_MACHINE_ROOT/registry/HKEY_LOCAL_MACHINE.reg"
printf '\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tavlund\\Tavlund 1.0\\Tavlund Grunnmodul]\n"TLPrisverk2_InstallDir"="%s"\n"TLFaktura_InstallDir"="%s"\n' \
  "$work/pv2" "$work/devared" >>"$hive"
printf 'REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Tavlund\\Devared\\Settings]\n"UseLocalDbPath"=dword:00000001\n' \
  >"$XDG_CONFIG_HOME/tavlund/HKEY_CURRENT_USER.reg"

now() { date +%s%N; }
median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

# pair NAME OURS-COMMAND YARDSTICK-COMMAND BYTES
pair() {
  local name=$1 ours=$2 theirs=$3 bytes=$4 o=() t=() r=() t0 t1 t2
  for ((i = 0; i <= rounds; i++)); do
    t0=$(now)
    bash -c "$ours"
    t1=$(now)
    bash -c "$theirs"
    t2=$(now)
    ((i > 0)) || continue
    o+=($(((t1 - t0) / 1000000))) t+=($(((t2 - t1) / 1000000)))
    r+=($(awk -v a=$((t1 - t0)) -v b=$((t2 - t1)) 'BEGIN {print a / b}'))
  done
  local om tm rm
  om=$(printf '%s\n' "${o[@]}" | median)
  tm=$(printf '%s\n' "${t[@]}" | median)
  rm=$(printf '%s\n' "${r[@]}" | median)
  awk -v n="$name" -v o="$om" -v t="$tm" -v r="$rm" -v s="$bytes" -v k="$rounds" 'BEGIN {
    printf "%s (%d MB, %d rounds, medians)\n", n, s / 1048576, k
    printf "  tlbackup   %6.0f ms  %5.0f MB/s\n", o, s / 1048576 / (o / 1000)
    printf "  yardstick  %6.0f ms  %5.0f MB/s\n", t, s / 1048576 / (t / 1000)
    printf "  ratio tlbackup / yardstick, median of the rounds = %.2f\n", r }'
}

tlbackup="env -u DISPLAY -u WAYLAND_DISPLAY '$build/bin/tlbackup'"
pair "Prisverk 2: tlbackup PROG=Prisverk2 / pigz -1 of the database file" \
  "$tlbackup 'MAAL=$work/out/kopi.tpvb' PROG=Prisverk2 OVERSKRIV" \
  "pigz -1 -c '$db' >'$work/out/db.gz'" "$(stat -c %s "$db")"
unzip -tq "$work/out/kopi.tpvb" >/dev/null
pair "Devared: tlbackup PROG=Devared / tar c | pigz -1 of the folder" \
  "$tlbackup 'MAAL=$work/out/kopi.tfb' PROG=Devared OVERSKRIV" \
  "tar c -C '$work' devared | pigz -1 >'$work/out/tre.tar.gz'" "$(du -sb "$work/devared" | cut -f1)"
unzip -tq "$work/out/kopi.tfb" >/dev/null
