#!/usr/bin/env bash
# Renders a manual page with groff, all warnings on: any message or a non-zero
# status fails. The page must have every section a user looks for and name
# every switch. Exits with 77 (skipped) where groff is missing.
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
for section in NAME SYNOPSIS DESCRIPTION OPTIONS "OUTPUT FILES" "EXIT STATUS" EXAMPLES "SEE ALSO"; do
    if ! grep -q -x "\.SH $section" "$page"; then
        echo "FAIL: $page has no section $section"
        failures=1
    fi
done
for switch in '\-h' '\-?' '\-i' '\-m' '\-n' '\-o' '\-w' '\-x' '\-\-help' '\-\-version'; do
    if ! grep -q -F -- "$switch" "$page"; then
        echo "FAIL: $page does not name the switch $switch"
        failures=1
    fi
done
[ $failures -eq 0 ] && echo "ok"
exit $failures
