#!/usr/bin/env bash
# The changelog converter on made-up changelogs: every line reaches both changelogs as written,
# whatever it holds, and a line it does not know, or a newest version that is not the project's,
# fails naming it.  Usage: changelog.sh CMAKE CHANGELOG_SCRIPT
set -u
cmake=$1 script=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
passed=0 failed=0
fail() {
    printf 'FAIL %s: %s\n' "$1" "$2"
    failed=$((failed + 1))
}

# convert NAME VERSION TEXT: runs the converter on TEXT as CHANGELOG.md for project VERSION.
convert() {
    mkdir -p "$tmp/$1"
    printf '%s' "$3" >"$tmp/$1/CHANGELOG.md"
    "$cmake" -DCHANGELOG="$tmp/$1/CHANGELOG.md" -DVERSION="$2" -DCONTACT="A Maintainer <a@b.org>" \
        -DNEWEST_DATE="Sun, 20 Dec 2026 12:00:00 +0000" -DOUT="$tmp/$1" -P "$script" \
        >"$tmp/$1/log" 2>&1
}
# has NAME FILE WANT: FILE, made for NAME, holds the line WANT exactly.
has() {
    if grep -qxF -- "$3" "$tmp/$1/$2"; then
        passed=$((passed + 1))
    else
        fail "$1" "$2 lacks the line '$3': $(cat "$tmp/$1/$2" "$tmp/$1/log")"
    fi
}
# refused NAME WANT: the converter failed for NAME, saying WANT.
refused() {
    if [[ $2 == ok ]]; then
        fail "$1" "it was refused: $(cat "$tmp/$1/log")"
    elif ! tr -s ' \n' '  ' <"$tmp/$1/log" | grep -qF -- "$2"; then  # CMake wraps its messages
        fail "$1" "it did not fail saying '$2': $(cat "$tmp/$1/log")"
    else
        passed=$((passed + 1))
    fi
}

# shellcheck disable=SC2016  # as written, not expanded
odd='- Ranges print as [lo, hi); a \ or $HOME, ${x}, @PROJECT_NAME@, 100% and [[ stay.'
convert odd 1.2.0 "# Changelog

## 1.2.0 - 2026-12-20

$odd
  And [this; too.

## 1.1.0 - 2026-01-31

- The one before.
"
[[ -s $tmp/odd/changelog ]] || refused odd ok
has odd changelog "  * ${odd#- }"
has odd changelog "    And [this; too."
has odd changelog "  * The one before."
has odd changelog "nearest-factorial (1.1.0) unstable; urgency=medium"
has odd changelog " -- A Maintainer <a@b.org>  Sat, 31 Jan 2026 00:00:00 +0000"
rpm=${odd//%/%%}
has odd rpm-changelog "$rpm"
has odd rpm-changelog "  And [this; too."
has odd rpm-changelog "* Sat Jan 31 2026 A Maintainer <a@b.org> - 1.1.0-1"

convert unknown 1.2.0 $'## 1.2.0 - 2026-12-20\n\n- Fine.\n* Not an entry.\n'
refused unknown 'CHANGELOG.md:4: a line of no form the changelog knows'
convert outdated 1.3.0 $'## 1.2.0 - 2026-12-20\n\n- Fine.\n'
refused outdated 'the newest entry is 1.2.0, but the project is 1.3.0'
convert headless 1.2.0 $'- Before any version.\n## 1.2.0 - 2026-12-20\n'
refused headless 'CHANGELOG.md:1: a line of no form'
convert empty 1.2.0 $'# Changelog\n'
refused empty 'no "## VERSION - YYYY-MM-DD" entry'

printf '%d passed, %d failed\n' "$passed" "$failed"
[[ $failed -eq 0 ]]
