#!/bin/sh
# The logic of tools/deps.sh, with stand-ins for dpkg-query, id and apt-get
# first on PATH: what it prints, what it runs and its exit status when every
# package is there, when some are missing for a user and for root, when the
# installation fails, and where there is no dpkg-query at all.
#   deps_test.sh DEPS_SCRIPT
set -u
script=$1
shell=$(command -v sh)
unset DEBIAN_FRONTEND
work=$(mktemp -d "${TMPDIR:-/tmp}/velmoc-deps.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
fakes=$work/bin
mkdir -p "$fakes" "$work/empty"
failures=0

# dpkg-query -W -f=FORMAT PACKAGE: "ii " for the packages in $INSTALLED, "rc "
# (removed, its settings kept) for those in $REMOVED, else not found.
cat >"$fakes/dpkg-query" <<'FAKE'
#!/bin/sh
for last; do :; done
for p in $INSTALLED; do [ "$p" = "$last" ] && { printf 'ii '; exit 0; }; done
for p in $REMOVED; do [ "$p" = "$last" ] && { printf 'rc '; exit 0; }; done
echo "dpkg-query: no packages found matching $last" >&2
exit 1
FAKE
cat >"$fakes/id" <<'FAKE'
#!/bin/sh
echo "$USER_ID"
FAKE
cat >"$fakes/apt-get" <<'FAKE'
#!/bin/sh
echo "apt-get $* (DEBIAN_FRONTEND=${DEBIAN_FRONTEND:-})" >>"$APT_LOG"
[ "$1" = install ] && exit "${INSTALL_STATUS:-0}"
exit 0
FAKE
chmod +x "$fakes"/*

# The script's own list; clang and vim are the ones made missing.
ALL=$(sed -n 's/^PACKAGES="\(.*\)"$/\1/p' "$script")
SOME=$(echo "$ALL" | tr ' ' '\n' | grep -v -x -e clang -e vim | tr '\n' ' ')
COUNT=$(echo "$ALL" | wc -w)
case " $ALL " in
*" clang "*" vim "*) ;;
*) echo "FAIL: the list does not hold clang before vim: $ALL"; exit 1 ;;
esac

# check NAME EXPECTED_STATUS EXPECTED_OUTPUT EXPECTED_APT_LOG runs the
# script with $RUN_PATH as its PATH and the stand-ins' settings exported.
check() {
  : >"$work/apt.log"
  output=$(PATH=$RUN_PATH APT_LOG=$work/apt.log "$shell" "$script" 2>&1)
  status=$?
  log=$(cat "$work/apt.log")
  if [ "$status" != "$2" ] || [ "$output" != "$3" ] || [ "$log" != "$4" ]; then
    echo "FAIL: $1"
    echo "  status $status, expected $2"
    echo "  output:"; echo "$output" | sed 's/^/    /'
    echo "  expected:"; echo "$3" | sed 's/^/    /'
    echo "  apt-get ran:"; echo "$log" | sed 's/^/    /'
    echo "  expected:"; echo "$4" | sed 's/^/    /'
    failures=$((failures + 1))
  fi
}

RUN_PATH=$fakes:$PATH INSTALLED=$ALL REMOVED="" USER_ID=1000 INSTALL_STATUS=0 \
  check "every package installed" 0 "deps: all $COUNT packages are installed" ""

RUN_PATH=$fakes:$PATH INSTALLED=$SOME REMOVED=vim USER_ID=1000 INSTALL_STATUS=0 \
  check "two missing, as a user" 1 "deps: missing: clang vim
deps: as root, this installs them:
  sudo sh -c 'apt-get update && apt-get install -y clang vim'" ""

RUN_PATH=$fakes:$PATH INSTALLED=$SOME REMOVED=vim USER_ID=0 INSTALL_STATUS=0 \
  check "two missing, as root" 0 "deps: missing: clang vim" \
  "apt-get update (DEBIAN_FRONTEND=)
apt-get install -y clang vim (DEBIAN_FRONTEND=noninteractive)"

RUN_PATH=$fakes:$PATH INSTALLED=$SOME REMOVED=vim USER_ID=0 INSTALL_STATUS=100 \
  check "the installation fails" 100 "deps: missing: clang vim" \
  "apt-get update (DEBIAN_FRONTEND=)
apt-get install -y clang vim (DEBIAN_FRONTEND=noninteractive)"

RUN_PATH=$work/empty USER_ID=0 \
  check "no dpkg-query" 0 "deps: no dpkg-query here; the project needs (as Debian names them): $ALL" ""

[ $failures -eq 0 ] && echo "ok"
exit $failures
