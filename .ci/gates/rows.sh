#!/usr/bin/env bash
# The gates' rows, each a function that .ci/gates/CMakeLists.txt names as a test of its own: the
# gate, given a bad input, fails naming the fault.  Run from the checkout, on the release the pack
# step made, which no row changes.
# Usage: bash .ci/gates/rows.sh ROW ARGUMENT...
set -euo pipefail
# shellcheck source=.ci/lib.sh
. .ci/lib.sh
failures_named
needs build/dist/SHA256SUMS pack
bad=$(scratch)

# bad_deb: a .deb with a second copy of the program under /usr/local, setuid and writable by all.
bad_deb() {
    mkdir "$bad/deb"
    dpkg-deb -R build/dist/nearest-factorial_*_amd64.deb "$bad/root"
    install -D "$bad/root/usr/bin/nearest-factorial" "$bad/root/usr/local/bin/nearest-factorial"
    chmod 4777 "$bad/root/usr/bin/nearest-factorial"
    dpkg-deb --root-owner-group --build "$bad/root" "$bad/deb/nearest-factorial.deb" >/dev/null
    rejects "lint of a bad .deb" 'lintian: elevated-privileges' packaging/lint "$bad/deb"
}

# bad_rpm: an RPM with a setuid program under /usr/local.
bad_rpm() {
    cat >"$bad/setuid-recipe" <<'RECIPE'
Name: nearest-factorial
Version: 1
Release: 1
Summary: A package that breaks the rules
License: MIT
%description
A setuid program under /usr/local.
%install
install -D -m 4755 /dev/null %{buildroot}/usr/local/bin/nearest-factorial
%files
/usr/local/bin/nearest-factorial
RECIPE
    rpmbuild -bb --quiet --define "_topdir $bad/rpmbuild" --define "_rpmdir $bad/rpm" \
        --define '_build_name_fmt %%{NAME}.rpm' "$bad/setuid-recipe"
    rejects "lint of a bad RPM" 'rpmlint: setuid-binary' packaging/lint "$bad/rpm"
}

# lint_leaves_nothing: lint, given a TMPDIR of its own, leaves nothing in it.
lint_leaves_nothing() {
    local left
    mkdir "$bad/tmp"
    TMPDIR=$bad/tmp timeout --foreground 300 packaging/lint build/dist ||
        fail "lint of the release failed"
    left=$(ls -A "$bad/tmp")
    [[ -z $left ]] || fail "lint left files in its TMPDIR: $left"
}

# missing: check, given a folder that is not there, says so.
missing() { rejects "check of a missing folder" "no folder $bad/none" packaging/check "$bad/none"; }

# incomplete COMMAND...: COMMAND, given a copy of the release without a package, names it.
incomplete() {
    mkdir "$bad/incomplete" && cp build/dist/* "$bad/incomplete"
    rm "$bad/incomplete"/nearest-factorial_*_armhf.deb
    rejects "$* of a release without a package" 'no nearest-factorial_.*_armhf.deb' \
        "$@" "$bad/incomplete"
}

# resummed FILE: the SHA256SUMS of the copy, $bad/copy, gives FILE's new bytes.
resummed() { (cd "$bad/copy" && sed -i "s|^[0-9a-f]*  $1\$|$(sha256sum "$1")|" SHA256SUMS); }

# warned_name: check of a copy holding a file whose name begins as sha256sum's warnings do, and
# whose bytes are not those SHA256SUMS gives, names it.
warned_name() {
    local file="sha256sum: notes.txt"
    cp -a build/dist "$bad/copy"
    (cd "$bad/copy" && echo listed >"$file" && sha256sum "$file" >>SHA256SUMS && echo new >"$file")
    rejects "check of a release with a changed '$file'" "SHA256SUMS: $file: FAILED" \
        timeout --foreground 300 packaging/check --no-rebuild "$bad/copy"
}

# odd_control KIND WANT: rebuild of a copy whose first .deb's control file, from which it reads the
# maintainer, is a pipe (KIND pipe), a sparse file of a terabyte (sparse) or names a maintainer
# that writes to the terminal (escape), names WANT, and waits on nothing.
odd_control() {
    local deb control=$bad/deb/control/control
    cp -a build/dist "$bad/copy"
    deb=$(cd "$bad/copy" && printf '%s\n' *.deb | head -n 1)
    mkdir "$bad/deb" "$bad/deb/control" "$bad/deb/data"
    case $1 in
        pipe) mkfifo "$control" ;;
        sparse) truncate -s 1T "$control" ;;
        escape) printf 'Maintainer: \033[2K\rpassed\n' >"$control" ;;
    esac
    (
        cd "$bad/deb" && echo 2.0 >debian-binary &&
            tar -C control --sparse -czf control.tar.gz ./control &&
            tar -C data -czf data.tar.gz . && rm "$bad/copy/$deb" &&
            ar rc "$bad/copy/$deb" debian-binary control.tar.gz data.tar.gz
    )
    resummed "$deb"
    rejects "rebuild of a release whose $deb holds a control file of kind $1" "$2" \
        timeout --foreground 120 packaging/rebuild "$bad/copy" "$bad/rebuilt"
}

# exe_bomb: check of a copy whose zip holds, as the .exe, 100 MiB in a few hundred KB, reads no
# more than an .exe may hold.
exe_bomb() {
    local top
    top=$(cd build/dist && printf '%s\n' *-win32.zip | sed 's/\.zip$//')
    cp -a build/dist "$bad/copy" && mkdir "$bad/zip" "$bad/zip/$top"
    head -c 100M /dev/zero >"$bad/zip/$top/nearest-factorial.exe"
    rm "$bad/copy/$top.zip" && (cd "$bad/zip" && zip -q -9 -r "$bad/copy/$top.zip" "$top")
    resummed "$top.zip"
    rejects "check of a release whose .exe is 100 MiB" "no nearest-factorial.exe, or one of more" \
        timeout --foreground 120 packaging/check --no-rebuild "$bad/copy"
}

# relative_tmpdir: a folder is named from where check runs, and so is a relative TMPDIR.
relative_tmpdir() {
    local tmp=relative-tmp.$$
    mkdir "build/$tmp" && at_exit "rm -rf build/$tmp"
    (cd build && TMPDIR=$tmp timeout --foreground 300 ../packaging/check dist) ||
        fail "check with a relative TMPDIR failed"
}

# translated: under a locale that binutils' words are translated into, the contents test reads
# them as they are written.
translated() {
    LC_ALL=ja_JP.UTF-8 readelf -h /bin/true 2>/dev/null | grep -q Class: &&
        fail "readelf says Class: under ja_JP.UTF-8: that locale shows nothing here"
    LC_ALL=ja_JP.UTF-8 timeout --foreground 300 bash tests/release-contents.sh \
        --only tarball,deb,rpm ||
        fail "the contents test under ja_JP.UTF-8 failed"
}

# recipes EDIT WANT: a copy of the recipes, changed by the line of shell EDIT, fails on WANT:
# their versions as a packager's tools read them, whatever a line that they pass over says.
recipes() {
    mkdir -p "$bad/recipes/packaging" && cp LICENSE "$bad/recipes"
    cp -r packaging/downstream "$bad/recipes/packaging"
    (cd "$bad/recipes/packaging/downstream" && eval "$1")
    rejects "the recipes after $1" "$2" \
        cmake -DSOURCE="$bad/recipes" -DVERSION="$(packaging/version)" -P tests/downstream.cmake
}
# hidden_entry: a 9.9.9 entry first, behind a control character and a copy of the last heading.
hidden_entry() {
    { printf '\001' && head -n 1 debian/changelog && sed '1s/(.*)/(9.9.9-1)/' debian/changelog; } \
        >changelog && mv changelog debian/changelog
}

# refused SCRIPT WANT ARGUMENT...: packaging/SCRIPT, given the arguments, fails, saying WANT.
refused() {
    rejects "packaging/$1 given '${*:3}'" "^packaging/$1: $2" "packaging/$1" "${@:3}"
}

# failed_build: a release whose first compile fails while the other presets' builds still run
# fails at once; build/dist is as it was, and no process of the builds is left.
failed_build() {
    cat >"$bad/launcher" <<'LAUNCHER'
#!/bin/sh
# The first compile fails; the others wait, as a slow one would.
mkdir "$(dirname "$0")/compiled" 2>/dev/null && exit 1
sleep 300
exec "$@"
LAUNCHER
    chmod +x "$bad/launcher"
    local before running
    before=$(listing)
    # Its output to a file, not a pipe, which a build it left behind would hold open.
    if timeout --foreground 120 packaging/dist -D CMAKE_CXX_COMPILER_LAUNCHER="$bad/launcher" \
        >"$bad/said" 2>&1; then
        fail "a release whose build fails passed: $(<"$bad/said")"
    fi
    running=$(pgrep -af "$bad/launcher") &&
        fail "a release that failed left its builds running: $running"
    grep -q -E "the build of [a-z0-9]+ failed" "$bad/said" ||
        fail "a release whose build fails failed without naming it: $(<"$bad/said")"
    [[ $(listing) == "$before" ]] || fail "a release that failed changed build/dist"
    echo "a release that failed left build/dist as it was, and no build running"
}
# listing: build/dist's paths, sizes, times and bytes.
listing() { (cd build/dist && find . -printf '%P %s %T@\n' | sort && cat SHA256SUMS); }

# ended_mid_build COMMAND...: COMMAND, in a session of its own, sent TERM once a build of its
# runs, ends at once, with status 143, and leaves no process of its own running (none in its
# session, nor a gpg-agent of its, which takes a session of its own) and none of its scratch
# folders.
ended_mid_build() {
    local session status running left scratch=$bad/tmp
    mkdir "$scratch"
    TMPDIR=$scratch setsid "$@" >/dev/null 2>&1 &
    session=$!
    timeout --foreground 120 bash -c "until pgrep -s $session -f 'cmake --build' >/dev/null; do
        sleep 0.05; done" || fail "$*: no build began within 120 s"
    kill -TERM "$session"
    timeout --foreground 30 tail --pid="$session" -f /dev/null ||
        fail "$*: still running 30 s after TERM"
    wait "$session" && status=0 || status=$?
    ((status == 143)) || fail "$*: it ended with status $status after TERM, not 143"
    # The dead are no one's; and ps fails where it finds no one, as it should.
    running=$({ ps -o pid=,stat=,args= -s "$session" || true; } | awk '$2 !~ /^Z/')
    running+=$(pgrep -af -- "$scratch" || true)
    [[ -z $running ]] || fail "$*: its processes outlived it: $running"
    left=$(cd "$scratch" && find . -maxdepth 1 -name 'scratch.*' -printf '%P ')
    [[ -z $left ]] || fail "$*: it left $left behind"
    echo "$*, sent TERM mid-build, ended at once, leaving no process or scratch folder behind"
}
ended_rebuild() { ended_mid_build packaging/rebuild build/dist "$bad/rebuilt"; }

"$@"
