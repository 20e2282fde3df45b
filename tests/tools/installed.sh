#!/bin/bash
# The install as the README gives it, into a scratch prefix, and what a user and cron then do with it.
#   installed.sh BUILD_DIR SOURCE_DIR INSTALL_DIR layout|links|backup   (INSTALL_DIR below the prefix)
#     layout  Devared's installation folder holds its files and nothing else; <prefix>/bin only links
#     links   the programs started through their links find their files and register the real folder
#     backup  the README's crontab line makes a ".tfb" of Devared's files only
set -u
build=$1 source=$2 installed=$3 check=$4
readme=$source/README.md
programs="devared tlbackup tlsqlserver tljetreader tlregister"
linked="devared tlbackup tlsqlserver tlregister"
delivered="Data2000.mdb Devared.INI Postnummer.txt"
help="DEVARED.CHM TLBackup.chm"

status=0
fail() {
  echo "FEIL: $*" >&2
  status=1
}

prefix=$(mktemp -d)
trap 'kill "${devared:-}" 2>/dev/null; rm -rf "$prefix"' EXIT
home=$prefix/home
data="$home/.local/share/Grenvik_Tavlund_AS/Tavlund Devared"
mkdir -p "$home" "$prefix/bin"
# <prefix>/bin holds other programs too, as /usr/local/bin does.
printf '#!/bin/sh\necho annet\n' >"$prefix/bin/annet-program"
chmod +x "$prefix/bin/annet-program"
cmake --install "$build" --prefix "$prefix" >/dev/null || {
  echo "FEIL: cmake --install" >&2
  exit 1
}
folder=$prefix/$installed

# A command of the README's text, for this prefix, home and target folder.
readme_command() {
  local line
  line=$(grep -E "$1" "$readme" | head -n 1)
  [ -n "$line" ] || fail "README has no line matching '$1'"
  line=${line#"${line%%[! ]*}"}
  line=${line//\/usr\/local/$prefix}
  printf '%s' "${line//\/srv\/kopi/$prefix/kopi}"
}

# As the user cron runs: nothing of the caller's environment but HOME and a plain PATH.
as_user() { env -i HOME="$home" PATH=/usr/bin:/bin bash -c "$1"; }

registered_folder() {
  sed -n 's/^"TLFaktura_InstallDir"="\(.*\)"$/\1/p' "$home/.local/share/tavlund/machine/registry/HKEY_LOCAL_MACHINE.reg"
}

# Devared started once through its link, until it has copied its templates into the user's data folder.
start_devared_once() {
  env -i HOME="$home" PATH=/usr/bin:/bin QT_QPA_PLATFORM=offscreen "$prefix/bin/devared" >/dev/null 2>&1 &
  devared=$!
  for _ in $(seq 150); do
    [ -f "$data/Data2000.mdb" ] && [ -f "$data/Devared.INI" ] && break
    kill -0 "$devared" 2>/dev/null || break
    sleep 0.2
  done
  kill "$devared" 2>/dev/null
  wait "$devared" 2>/dev/null
  devared=
  [ -f "$data/Data2000.mdb" ] && [ -f "$data/Devared.INI" ] ||
    fail "devared started through $prefix/bin/devared did not copy its templates into its data folder"
}

case $check in
layout)
  expected=$( (
    for f in $programs $delivered $help; do echo "$f"; done
  ) | sort)
  found=$(ls -A "$folder" | sort)
  [ "$found" = "$expected" ] || fail "$folder holds: ${found//$'\n'/ }, not: ${expected//$'\n'/ }"
  for f in $help; do
    [ -f "$folder/$f/index.html" ] || fail "$folder/$f has no index.html"
  done
  for p in $programs; do
    [ -f "$folder/$p" ] && [ ! -L "$folder/$p" ] && [ -x "$folder/$p" ] || fail "$folder/$p is no program"
  done
  found=$(ls -A "$prefix/bin" | sort)
  expected=$( (
    echo annet-program
    for p in $linked; do echo "$p"; done
  ) | sort)
  [ "$found" = "$expected" ] || fail "$prefix/bin holds: ${found//$'\n'/ }, not: ${expected//$'\n'/ }"
  for p in $linked; do
    [ -L "$prefix/bin/$p" ] && [ "$(readlink -f "$prefix/bin/$p")" = "$(readlink -f "$folder/$p")" ] ||
      fail "$prefix/bin/$p is no link to $folder/$p"
    case $(readlink "$prefix/bin/$p") in /*) fail "$prefix/bin/$p links to an absolute path" ;; esac
  done
  # Installing again over the links replaces them.
  cmake --install "$build" --prefix "$prefix" >/dev/null || fail "a second install failed"
  [ -L "$prefix/bin/devared" ] || fail "a second install left no link"
  # The README installs with this command and says where the files go.
  grep -q '^    sudo cmake --install build --prefix /usr/local$' "$readme" || fail "README has no install line"
  grep -q "/usr/local/$installed" "$readme" || fail "README does not name /usr/local/$installed"
  grep -q "/usr/local/${installed%/*}/Bin" "$readme" || fail "README does not say where tavlund.ini goes"
  ;;

links)
  # The README's registration, through the link and without the folder, registers the real folder.
  register=$(readme_command '^    /usr/local/bin/tlregister')
  as_user "$register" >/dev/null || fail "'$register' failed"
  [ "$(registered_folder)" = "$folder" ] || fail "'$register' registered '$(registered_folder)', not $folder"
  # Given the folder of links, it registers the folder the program lies in.
  rm -rf "$home/.local/share/tavlund"
  as_user "'$prefix/bin/tlregister' '$prefix/bin'" >/dev/null || fail "tlregister $prefix/bin failed"
  [ "$(registered_folder)" = "$folder" ] || fail "tlregister $prefix/bin registered '$(registered_folder)'"
  start_devared_once
  cmp -s "$data/Devared.INI" "$folder/Devared.INI" || fail "the user's Devared.INI is not the delivered one"
  ;;

backup)
  # Tavlund Total's Bin beside Devared's folder, where TLBackup's detection writes "tavlund.ini".
  totalbin=${folder%/*}/Bin
  mkdir -p "$totalbin"
  as_user "$(readme_command '^    /usr/local/bin/tlregister')" >/dev/null || fail "registration failed"
  start_devared_once
  mkdir -p "$prefix/kopi"
  cron=$(readme_command '^    30 2 \* \* \* ')
  cron=$(sed -E 's/^([^ ]+ +){5}//' <<<"$cron")
  as_user "$cron"
  rc=$?
  [ "$rc" -eq 0 ] || fail "'$cron' ended with $rc: $(cat "$prefix/kopi/tlbackup.log" 2>/dev/null)"
  archive=$(ls "$prefix"/kopi/*.tfb 2>/dev/null | head -n 1)
  [ -n "$archive" ] || fail "'$cron' wrote no .tfb"
  if [ -n "$archive" ]; then
    members=$(unzip -Z1 "$archive" | sed 's|^/*|/|' | sort)
    for m in $delivered; do
      grep -qxF "$folder/$m" <<<"$members" || fail "the archive lacks $folder/$m"
    done
    grep -qxF "$data/Data2000.mdb" <<<"$members" || fail "the archive lacks the user's invoice database"
    # The delivered files come back as they are installed, so a restore has nothing to write there
    # (the user may not write the installation folder).
    for m in $delivered; do
      python3 -c 'import sys, zipfile; sys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]))' \
        "$archive" "$(unzip -Z1 "$archive" | grep -xE "/?${folder#/}/$m")" | cmp -s - "$folder/$m" ||
        fail "the archive's $m differs from the installed one"
    done
    while IFS= read -r m; do
      case $m in
      "$folder/Data2000.mdb" | "$folder/Devared.INI" | "$folder/Postnummer.txt" | "$data/"*) ;;
      *) fail "the archive holds $m, which is not Devared's" ;;
      esac
    done <<<"$members"
  fi
  [ -f "$totalbin/tavlund.ini" ] || fail "tavlund.ini is not in $totalbin"
  [ ! -e "$folder/tavlund.ini" ] || fail "tavlund.ini landed in Devared's folder"
  ;;

*)
  echo "usage: installed.sh BUILD_DIR SOURCE_DIR INSTALL_DIR layout|links|backup" >&2
  exit 2
  ;;
esac
exit $status
