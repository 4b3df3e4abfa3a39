#!/bin/sh
# The Debian packages that building, testing and fuzzing the project need, in
# one list. Each is looked up with dpkg-query; when some are missing they are
# installed with apt-get if this runs as root, and otherwise the one command
# that would install them is printed and the script fails. Where there is no
# dpkg-query (not a Debian system) the list is only shown.
#   tools/deps.sh
set -u

# cmake, g++ and make build the programs; libgtest-dev the unit tests; clang
# and libclang-rt-dev (libFuzzer) the fuzz targets; groff-base renders the
# manual pages for their test; vim and python3 run the tests of the editor
# files; nlohmann-json3-dev writes the JSON of velmoc-check and velmoc-lsp;
# cc65 (ca65 and ld65) assembles the 6502 sound driver; libgme-dev is the
# tests' independent NSF player; neovim and vim-ale are the tests'
# language-server clients.
PACKAGES="cmake g++ make libgtest-dev clang libclang-rt-dev groff-base vim python3 nlohmann-json3-dev cc65 libgme-dev neovim vim-ale"

if ! command -v dpkg-query >/dev/null 2>&1; then
  echo "deps: no dpkg-query here; the project needs (as Debian names them): $PACKAGES"
  exit 0
fi

missing=""
for package in $PACKAGES; do
  status=$(dpkg-query -W -f='${db:Status-Abbrev}' "$package" 2>/dev/null)
  case $status in
  ii*) ;;
  *) missing="$missing $package" ;;
  esac
done
if [ -z "$missing" ]; then
  echo "deps: all $(echo $PACKAGES | wc -w) packages are installed"
  exit 0
fi

echo "deps: missing:$missing"
if [ "$(id -u)" -eq 0 ]; then
  apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y $missing
  exit $?
fi
echo "deps: as root, this installs them:"
echo "  sudo sh -c 'apt-get update && apt-get install -y$missing'"
exit 1
