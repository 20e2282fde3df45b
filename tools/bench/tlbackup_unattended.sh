#!/usr/bin/env bash
# TLBackup's unattended backups as a scheduler runs them (the whole process: start-up, detection,
# the server's BACKUP, the archive), beside Info-ZIP's "zip -1" of the same data in the same run.
#   tools/bench/tlbackup_unattended.sh [build-folder] [runs]
# Prints the median of each and the ratio ours / zip -1; needs python3 to fill the database.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
runs=${2:-5}
MB=${DB_MB:-100}
work=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT

export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" XDG_CONFIG_HOME="$work/home/.config" \
  XDG_STATE_HOME="$work/home/.local/state" TAVLUND_MACHINE_ROOT="$work/machine" QT_QPA_PLATFORM=offscreen
mkdir -p "$HOME/Documents" "$work/pv2" "$work/out"

# Tavlund Prisverk 2 with a database of about $MB MB of quote lines.
"$build/bin/tlsqlserver" create-instance TAVLUND --sa-password 'Lur4pis!' >/dev/null
"$build/bin/tlsqlserver" create-database TAVLUND TLKalk2 >/dev/null
db="$TAVLUND_MACHINE_ROOT/mssql/TAVLUND/Data/TLKalk2.sqlite"
python3 - "$db" "$MB" <<'EOF'
import sqlite3, sys
con = sqlite3.connect(sys.argv[1])
con.execute("CREATE TABLE pristilbud_detaljer (id INTEGER PRIMARY KEY, tekst TEXT, pris REAL)")
rows = int(sys.argv[2]) * 4000
con.executemany("INSERT INTO pristilbud_detaljer (tekst, pris) VALUES (?, ?)",
                ((str(i) + " Rør 22 mm, kobber, " + "x" * 180, i * 1.25) for i in range(rows)))
con.commit()
EOF
printf '[db]\r\ndatasrc=(local)\\TAVLUND\r\ndatabase=TLKalk2\r\nuid=sa\r\npwd=Lur4pis!\r\n' >"$work/pv2/tlkalk.ini"
hive="$TAVLUND_MACHINE_ROOT/registry/HKEY_LOCAL_MACHINE.reg"
printf '\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tavlund\\Tavlund 1.0\\Tavlund Grunnmodul]\n"TLPrisverk2_InstallDir"="%s"\n' \
  "$work/pv2" >>"$hive"
size=$(stat -c %s "$db")

now() { date +%s%N; }
median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

ours=() theirs=()
for ((i = 0; i < runs + 1; i++)); do  # the first pair warms the caches and is not counted
  t0=$(now)
  env -u DISPLAY "$build/bin/tlbackup" "MAAL=$work/out/kopi.tpvb" PROG=Prisverk2 OVERSKRIV
  t1=$(now)
  rm -f "$work/out/zip.zip"
  zip -1 -j -q "$work/out/zip.zip" "$db"
  t2=$(now)
  ((i > 0)) && ours+=($(((t1 - t0) / 1000000))) && theirs+=($(((t2 - t1) / 1000000)))
done
o=$(printf '%s\n' "${ours[@]}" | median)
z=$(printf '%s\n' "${theirs[@]}" | median)
echo "Prisverk 2 database: $((size / 1048576)) MB, $runs runs each, medians"
awk -v o="$o" -v z="$z" -v s="$size" 'BEGIN {
  printf "tlbackup MAAL=... PROG=Prisverk2 OVERSKRIV  %6.0f ms  %6.0f MB/s\n", o, s / 1048576 / (o / 1000)
  printf "zip -1 (the database file)                %6.0f ms  %6.0f MB/s\n", z, s / 1048576 / (z / 1000)
  printf "ratio tlbackup / zip -1 = %.2f\n", o / z }'
unzip -tq "$work/out/kopi.tpvb" >/dev/null
