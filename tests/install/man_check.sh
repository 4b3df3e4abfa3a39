#!/usr/bin/env bash
# Renders a manual page with groff, all warnings on: any message or a non-zero
# status fails. The page must have every section a user looks for, name every
# switch and point to the pages around it. Exits with 77 (skipped) where groff
# is missing.
#   man_check.sh PAGE
set -u
page=$1
command -v groff >/dev/null 2>&1 || { echo "groff not found: skipped"; exit 77; }
messages=$(groff -man -ww -z "$page" 2>&1 >/dev/null)
status=$?
failures=0
if [ $status -ne 0 ] || [ -n "$messages" ]; then
    echo "$messages"
    echo "FAIL: groff gave status $status or a message for $page"
    failures=1
fi
sections=(NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" EXAMPLES "SEE ALSO")
switches=('\-h' '\-?' '\-i' '\-m' '\-n' '\-o' '\-w' '\-x' '\-\-help' '\-\-version')
# What the page must name in SEE ALSO, one pattern a line.
see_also=()
case ${page##*/} in
velmoc-play.1)
    # The preview passes every velmoc switch on and has options of its own.
    sections+=(FILES NOTES)
    switches+=('\-\-wav' '\-\-loops' '\-\-seconds' '\-\-tracks')
    see_also=('^\.BR velmoc (1)' '^\.I mml\.md')
    ;;
velmoc-check.1)
    # The checker writes no file and has switches of its own.
    switches=('\-\-help' '\-\-legacy' '\-\-json' '\-m0' '\-m1' '\-Wno\-')
    see_also=('^\.BR velmoc (1)' '^\.BR velmoc\\-legacy (1)')
    ;;
velmoc-lsp.1)
    # The language server writes no file; it reads the language reference.
    sections+=(FILES)
    switches=('\-\-help' '\-\-legacy' '\-\-version')
    see_also=('^\.BR velmoc\\-check (1)' '^\.I mml\.md')
    ;;
velmoc.1)
    sections+=("OUTPUT FILES")
    see_also=('^\.BR velmoc\\-legacy (1)' '^\.BR velmoc\\-play (1)')
    ;;
*)
    sections+=("OUTPUT FILES")
    ;;
esac
for section in "${sections[@]}"; do
    if ! grep -q -x "\.SH $section" "$page"; then
        echo "FAIL: $page has no section $section"
        failures=1
    fi
done
for switch in "${switches[@]}"; do
    if ! grep -q -F -- "$switch" "$page"; then
        echo "FAIL: $page does not name the switch $switch"
        failures=1
    fi
done
for pattern in "${see_also[@]}"; do
    if ! sed -n '/^\.SH SEE ALSO$/,/^\.SH /p' "$page" | grep -q -e "$pattern"; then
        echo "FAIL: $page does not refer to '$pattern' under SEE ALSO"
        failures=1
    fi
done
[ $failures -eq 0 ] && echo "ok"
exit $failures
