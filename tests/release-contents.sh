#!/usr/bin/env bash
# What the commit's release holds, tested on a release this checkout's packaging/dist made: every
# file it should hold, and nothing else; each file that carries keys holding the keys given (or,
# without them, the keyring's); each package unpacked into a folder of its own, holding our
# files alone, owned by root, with no maintainer script, and a hardened program; every program
# shipped the one that the presets built and tested on its machine (build/PRESET, installed
# stripped as dist installs it), so that the console table runs once per machine, there; the
# bill, the README, the files that add the repositories, the manifests and the source archive
# each what the commit makes.  It proves nothing of a release from elsewhere: packaging/check
# does, from the keys, the certificate and the commit.  The jobs (see the end of this file) run
# side by side; every flaw is counted and named, and a release with a file missing or too many
# stops at the first job.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=packaging/lib.sh
. "$here/packaging/lib.sh"
name=nearest-factorial
read_as_written
jobs=(files keys tarball deb rpm programs zip wasm bill readme sources manifests source)
usage() {
    cat <<EOF
usage: tests/release-contents.sh [--only JOB[,JOB...]] [OUTDIR]   (default: build/dist)
--only runs only the jobs named, of: ${jobs[*]}
EOF
}
dist='' only=''
while (($#)); do
    case $1 in
        -h | --help) usage && exit 0 ;;
        --only) [[ -n ${2:-} ]] || misused "$1 needs a value"; only=$2 && shift ;;
        --only=?*) only=${1#--only=} ;;
        -*) misused "unknown option $1" ;;
        *)
            [[ -z $dist ]] || misused "a second OUTDIR, $1"
            [[ -n $1 ]] || misused "an empty OUTDIR"
            dist=$1
            ;;
    esac
    shift
done
for job in ${only//,/ }; do
    [[ " ${jobs[*]} " == *" $job "* ]] || misused "no job '$job': the jobs are ${jobs[*]}"
done
# wanted JOB: JOB is to be run.
wanted() { [[ -z $only || ",$only," == *",$1,"* ]]; }
path_settings  # from the caller's folder, before this script moves to its own
if [[ -n $dist ]]; then
    named=$dist
    dist=$(realpath -e -- "$named" 2>/dev/null) || { echo "FAIL: no folder $named" && exit 1; }
else
    dist=$(realpath -e -- "$here/build/dist" 2>/dev/null) ||
        { echo "FAIL: no folder build/dist: run packaging/dist first" && exit 1; }
fi
[[ -d $dist ]] || { echo "FAIL: $dist is not a folder" && exit 1; }
cd "$here" || exit 1
version=$(packaging/version)
commit=$(checkout_commit 2>/dev/null) || commit=''
if [[ -e .git ]]; then commit_time=$(git log -1 --format=%ct); else
    commit_time=$(<packaging/commit-time); fi
[[ $commit =~ ^[0-9a-f]{40}$ ]] ||
    fail "no commit to check the release against: this checkout's cannot be read"
# What the jobs compare with the commit must be the commit's, not a change to it.
[[ ! -e .git ]] || git diff --quiet HEAD -- ||
    fail "the work tree has uncommitted changes, and the release is checked against the commit:" \
        "commit them, or stash them, first"

# The keys the files that carry keys must hold, by fingerprint.
read -r -d '' -a given <<<"${NEAREST_FACTORIAL_GPG_KEYRING:-}"
for key in "${given[@]}"; do
    [[ $key =~ ^([0-9A-Fa-f]{40}|[0-9A-Fa-f]{64})$ ]] ||
        fail "NEAREST_FACTORIAL_GPG_KEYRING: $key is no key's fingerprint (40 hexadecimal digits)"
done
if ((${#given[@]})); then mapfile -t given < <(printf '%s\n' "${given[@]^^}" | LC_ALL=C sort -u); fi

tmp=$(scratch) || exit 1
export GNUPGHOME=$tmp/gnupg  # the release's keys, and nothing else
mkdir -m 700 "$GNUPGHOME"
at_exit "gpgconf --kill all"
passed=0 failed=0
# flaw PACKAGE WHAT: PACKAGE fails on WHAT.
flaw() {
    echo "FAIL $*"
    failed=$((failed + 1))
}
pass() { passed=$((passed + 1)); }
# expect PACKAGE WHAT COMMAND...: the command succeeds, or the package fails on WHAT.
expect() {
    local package=$1 what=$2
    shift 2
    if "$@"; then pass; else flaw "$package: $what"; fi
}
not() { ! "$@"; }
# reports_ok PACKAGE CHECK...: the check passes, or the package fails with what the check said.
reports_ok() {
    local package=$1 report
    shift
    if report=$("$@"); then pass; else flaw "$package: $report"; fi
}
# has_files PACKAGE LISTING FILE...: the listing names each file, and nothing else but folders.
has_files() {
    local package=$1 listing=$2 extra file
    shift 2
    for file; do grep -qx -- "$file" <<<"$listing" || flaw "$package: no $file"; done
    extra=$(grep -v '/$' <<<"$listing" | grep -vxF "$(printf '%s\n' "$@")")
    if [[ -z $extra ]]; then pass; else flaw "$package: files it should not hold: $extra"; fi
}
# owned_ok PACKAGE: each line of standard input, "MODE OWNER PATH", is a folder or a plain file
# of root's that only root may change, and only the program may run: no link, nothing setuid.
owned_ok() {
    local package=$1 mode owner path wrong=()
    while read -r mode owner path; do
        [[ $owner == root/root || $owner == 0/0 ]] || wrong+=("$path is $owner's")
        case $mode in
            drwxr-xr-x | -rw-r--r--) ;;
            -rwxr-xr-x) [[ $path == */bin/$name ]] || wrong+=("$path may be run ($mode)") ;;
            *) wrong+=("$path is $mode") ;;
        esac
    done
    if ((${#wrong[@]} == 0)); then pass; else flaw "$package: ${wrong[*]}"; fi
}
# notices_ok PACKAGE NOTICES LIBRARY...: the notices name each library the program holds.
notices_ok() {
    local package=$1 notices=$2 library
    shift 2
    for library; do
        expect "$package" "NOTICES does not name $library" grep -q "^$library" "$notices"
    done
    expect "$package" "NOTICES names a package without its version" \
        not grep -q -E '^  Debian (source )?package: [^ ]* *$' "$notices"
}
# installed_ok PACKAGE PREFIX CLASS: PREFIX holds a static, stripped, hardened ELF program of that
# class in bin/, and a manual page that renders without a warning.
installed_ok() {
    local package=$1 program=$2/bin/$name class=$3 warnings headers
    headers=$(readelf -lhS "$program")
    expect "$package" "$program is not $class" grep -q "Class: *$class" <<<"$headers"
    expect "$package" "$program is not static" not grep -q INTERP <<<"$headers"
    expect "$package" "$program is not stripped" not grep -q '\.symtab' <<<"$headers"
    warnings=$(zcat "$2/share/man/man1/$name.1.gz" | groff -man -ww -z 2>&1)
    expect "$package" "the manual page warns: $warnings" test -z "$warnings"
    notices_ok "$package" "$2/share/doc/$name/NOTICES" "The GNU C Library" "libstdc++" "libgcc"
    reports_ok "$package" sh tests/protections.sh hardened readelf "$program"
}
# fields_ok PACKAGE FIELD...: the .deb's control data has these fields and no other: nothing it
# depends on, conflicts with, replaces or provides.
fields_ok() {
    local package=$1 fields want
    shift
    fields=$(dpkg-deb -f "$dist/$package" | sed -n 's/^\([^ :][^:]*\):.*/\1/p' | sort |
        paste -sd ' ')
    want=$(printf '%s\n' "$@" | sort | paste -sd ' ')
    expect "$package" "its control data has the fields $fields, not $want" test "$fields" == "$want"
}
# homepage_ok PACKAGE INFO: the .deb names the release's address, where it has one.
homepage_ok() {
    ! $addressed || expect "$1" "its Homepage is not $url" grep -qx " Homepage: $url" <<<"$2"
}
# no_scripts_deb PACKAGE: the .deb's control data is its control file and md5sums: no maintainer
# script, no conffiles, no triggers.
no_scripts_deb() {
    local members
    members=$(dpkg-deb --ctrl-tarfile "$dist/$1" | tar -t |
        grep -vx -e ./ -e ./control -e ./md5sums | paste -sd ' ')
    expect "$1" "its control data holds $members: no maintainer script of ours" test -z "$members"
}
# no_scripts_rpm PACKAGE: the RPM runs nothing of its own: no scriptlet, trigger or file trigger.
no_scripts_rpm() {
    local scripts
    scripts=$(query --scripts --triggers --filetriggers "$dist/$1")
    expect "$1" "it runs scripts, none of ours: $(head -n 3 <<<"$scripts" | paste -sd ' ')" \
        test -z "$scripts"
}
query() { rpm -qp --nosignature "$@"; }  # packaging/check proves the signatures
# escaping: the names, one a line on standard input, that would unpack outside the folder they
# are unpacked in: absolute, or with a .. in them.
escaping() { grep -E '^/|(^|/)\.\.(/|$)'; }
# unpack_rpm PACKAGE INTO: the RPM's payload unpacked into INTO; or, if a name in it would land
# outside INTO, nothing, and the package fails.
unpack_rpm() {
    local outside
    outside=$(rpm2cpio "$dist/$1" | cpio -t --quiet 2>/dev/null | escaping | paste -sd ' ')
    [[ -z $outside ]] || { flaw "$1: it would unpack outside its folder: $outside" && return 1; }
    mkdir -p "$2"
    (cd "$2" && rpm2cpio "$dist/$1" | cpio -idm --quiet --no-absolute-filenames) ||
        { flaw "$1: cannot unpack" && return 1; }
}
# deb_files PACKAGE: the .deb's paths, each whole, one a line.
deb_files() { dpkg-deb --fsys-tarfile "$dist/$1" | tar -t; }
# deb_owned PACKAGE, rpm_owned PACKAGE: the package's files, each "MODE OWNER PATH".
deb_owned() {
    dpkg-deb --fsys-tarfile "$dist/$1" | tar -tv |
        sed -E 's/^([^ ]+) ([^ ]+) +[^ ]+ [^ ]+ [^ ]+ (.*)$/\1 \2 \3/'
}
rpm_owned() {
    query --qf '[%{FILEMODES:perms} %{FILEUSERNAME}/%{FILEGROUPNAME} %{FILENAMES}\n]' "$dist/$1"
}
doc=share/doc/$name
release_package=$name-release-$version-1.noarch.rpm keys=/etc/pki/rpm-gpg/RPM-GPG-KEY-$name
keyring_package=$name-archive-keyring_${version}_all.deb
layout=("bin/$name" "share/man/man1/$name.1.gz" "$doc/README.md")
# preset archive debian fedora format runner, for each Linux platform
mapfile -t linux < <(awk '!/^#/ && NF && $3 != "-"' packaging/platforms)
# Signed: so the keys given say, or, without them, so the release says.  Served at an address:
# so its README says, or its .sources, or its Scoop manifest (an unsigned release's README names
# none); the jobs then hold each of them to it.
signed=false
((${#given[@]})) || [[ -e $dist/SHA256SUMS.asc ]] && signed=true
url=$(sed -n 's/^This release is served at \([^ ]*\), and its keys .*/\1/p' "$dist/README.md" \
    2>/dev/null)
[[ -n $url || ! -f $dist/$name.sources ]] ||
    url=$(sed -n 's|^URIs: \(.*\)/apt$|\1|p' "$dist/$name.sources")
[[ -n $url || ! -f $dist/scoop/$name.json ]] ||
    url=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["homepage"])' \
        "$dist/scoop/$name.json" 2>/dev/null)
addressed=false
[[ -n $url ]] && addressed=true
homepage=()  # the control field that names the project's address, where the release has one
! $addressed || homepage=(Homepage)

# --- The jobs.  Those of one Linux format take one line of packaging/platforms.

# files: the release holds every file it should, each a plain file, and nothing else, in any
# folder.
files() {
    local want=() line archive deb rpm path found pattern patterns
    want=("$name-$version-win32.zip" "$name-$version-wasi.wasm" "$name-$version-wasi-NOTICES.txt"
        "$name-$version.tar.gz" "$name-$version.cdx.json" SHA256SUMS README.md)
    ! $signed || want+=(SHA256SUMS.asc "$name.asc" "$name.gpg" "$keyring_package"
        "apt/pool/main/n/$name/$keyring_package" apt/dists/stable/{InRelease,Release,Release.gpg}
        rpm/repodata/{repomd.xml,repomd.xml.asc})
    local winget=winget/manifests/n/NearestFactorial/NearestFactorial/$version
    ! $addressed || want+=("scoop/$name.json"
        "$winget/NearestFactorial.NearestFactorial"{,.installer,.locale.en-US}.yaml)
    ! $signed || ! $addressed || want+=("$name.sources" "$release_package" "rpm/$release_package")
    for line in "${linux[@]}"; do
        read -r _ archive deb rpm _ _ <<<"$line"
        want+=("$name-$version-$archive.tar.gz" "${name}_${version}_$deb.deb"
            "$name-$version-1.$rpm.rpm")
        ! $signed || want+=("apt/pool/main/n/$name/${name}_${version}_$deb.deb"
            "apt/dists/stable/main/binary-$deb/Packages"{,.gz} "rpm/$name-$version-1.$rpm.rpm")
    done
    patterns=$(printf '%s\n' "${want[@]}" | sed 's/[.+]/\\&/g')
    ! $signed || patterns+=$'\n'$(printf 'rpm/repodata/[0-9a-f]{64}-%s\\.xml\\.gz\n' \
        primary filelists other)
    found=$(cd "$dist" && find . -mindepth 1 ! -type d -printf '%P\n' | LC_ALL=C sort)
    while read -r pattern; do
        expect "$dist" "no ${pattern//\\/}" test "$(grep -c -x -E -- "$pattern" <<<"$found")" -eq 1
    done <<<"$patterns"
    while read -r path; do
        [[ -n $path ]] || continue
        if [[ -L $dist/$path || ! -f $dist/$path ]]; then
            flaw "$dist: $path is a $(find "$dist/$path" -maxdepth 0 -printf %y |
                sed 's/^l$/link/; s/^[^l]$/device or pipe/'), not a file"
        else
            expect "$dist" "$path is none of the release's files" \
                grep -q -x -E -f <(echo "$patterns") <<<"$path"
        fi
    done <<<"$found"
}

# fingerprints_in FILE: the fingerprints of the keys FILE holds, sorted, one a line.
fingerprints_in() { key_fingerprints "$1" | LC_ALL=C sort -u; }
# holds_keys WHAT HELD [usable|retired]: the fingerprints HELD (one a line) are those of the keys
# given, or, without them, those nearest-factorial.gpg holds: all of them, and any other key only
# if it is revoked, for it signs nothing; or, usable, those not revoked, for rpm; or, retired,
# those revoked, or with a revoked subkey, which rpm's database is to lose.
holds_keys() {
    local what=$1 held=$2 kind=${3:-all} want key whose="the keys given" missing extra
    if ((${#given[@]})); then want=$(printf '%s\n' "${given[@]}")
    else want=$(fingerprints_in "$dist/$name.gpg") whose="$name.gpg's"; fi
    case $kind in
        usable) want=$(comm -23 <(echo "$want") <(echo "$revoked")) whose="$whose not revoked" ;;
        retired) want=$retired whose="the keys revoked, or with a revoked subkey" ;;
    esac
    missing=$(comm -23 <(echo "$want") <(echo "$held"))
    extra=$(comm -13 <(echo "$want") <(echo "$held"))
    [[ $kind != all ]] || extra=$(comm -23 <(echo "$extra") <(echo "$revoked"))
    for key in $missing; do flaw "$what: it does not hold the key $key"; done
    for key in $extra; do flaw "$what: it holds the key $key, which is not one of $whose"; done
    [[ -n $missing$extra ]] || pass
}

# keys: every file that carries keys holds exactly the keys given, in whatever order: the
# keyring, the keyring package's and the fingerprints the README names with the revoked keys;
# the armoured keys and the release package's, which rpm imports, without them or a revoked
# subkey; and the release package's retired keys, those that rpm's database must lose.
keys() {
    local into=$tmp/keys subkeys
    mkdir "$into"
    holds_keys "$name.gpg" "$(fingerprints_in "$dist/$name.gpg")"
    holds_keys "$name.asc" "$(fingerprints_in "$dist/$name.asc")" usable
    subkeys=$(gpg --batch --no-autostart --show-keys --with-colons -- "$dist/$name.asc" \
        2>/dev/null | awk -F: '$1 == "pub" || $1 == "sub" { kind = $1 }
            $1 == "fpr" && kind == "sub" { print $10; kind = "" }' | LC_ALL=C sort -u)
    for key in $(comm -12 <(echo "$subkeys") <(echo "$revoked_subkeys")); do
        flaw "$name.asc: it holds the revoked subkey $key, which rpm cannot refuse"
    done
    dpkg-deb --fsys-tarfile "$dist/$keyring_package" |
        tar -xO "./usr/share/keyrings/$name-archive-keyring.gpg" >"$into/keyring.gpg"
    holds_keys "$keyring_package" "$(fingerprints_in "$into/keyring.gpg")"
    $addressed || return 0
    rpm2cpio "$dist/$release_package" |
        (cd "$into" && cpio -id --quiet ".$keys" ".$keys-retired")
    holds_keys "$release_package's $keys" "$(fingerprints_in "$into$keys")" usable
    holds_keys "$release_package's $keys-retired" "$(fingerprints_in "$into$keys-retired")" retired
    holds_keys "README.md" "$(grep '^This release is served at ' "$dist/README.md" |
        grep -o -E '[0-9A-F]{40,}' | LC_ALL=C sort -u)"
}

# tarball ARCHIVE CLASS: the tarball's layout, owners, licence and program.
tarball() {
    local package=$name-$version-$1.tar.gz top=$name-$version-$1 into=$tmp/tar-$1
    mkdir "$into"
    tar -xzf "$dist/$package" -C "$into" || flaw "$package: cannot unpack"
    has_files "$package" "$(tar -tzf "$dist/$package")" \
        "${layout[@]/#/$top/}" "$top/$doc/LICENSE" "$top/$doc/NOTICES"
    owned_ok "$package" < <(tar -tvzf "$dist/$package" | awk '{ print $1, $2, $NF }')
    expect "$package" "LICENSE is not ours" cmp -s LICENSE "$into/$top/$doc/LICENSE"
    expect "$package" "its README is not README.md" \
        cmp -s "$dist/README.md" "$into/$top/$doc/README.md"
    installed_ok "$package" "$into/$top" "$2"
}

# deb ARCH CLASS: the .deb's control data, files, papers and program.
deb() {
    local package=${name}_${version}_$1.deb into=$tmp/deb-$1 info field
    info=$(dpkg-deb --info "$dist/$package") || flaw "$package: dpkg-deb cannot read it"
    for field in "Package: $name" "Version: $version" "Architecture: $1" "Section: utils" \
        "Description: [^ ]" " [^ ]"; do
        expect "$package" "no '$field' in its control data" grep -q "^ $field" <<<"$info"
    done
    fields_ok "$package" Package Version Maintainer Section Priority Architecture Installed-Size \
        Description "${homepage[@]}"
    homepage_ok "$package" "$info"
    no_scripts_deb "$package"
    has_files "$package" "$(deb_files "$package")" \
        "${layout[@]/#/./usr/}" "./usr/$doc/NOTICES" "./usr/$doc/copyright" \
        "./usr/$doc/changelog.gz" "./usr/share/lintian/overrides/$name"
    owned_ok "$package" < <(deb_owned "$package")
    dpkg-deb -x "$dist/$package" "$into" || flaw "$package: cannot unpack"
    expect "$package" "copyright is not in Debian's format with our licence" \
        grep -qx 'License: Expat' "$into/usr/$doc/copyright"
    installed_ok "$package" "$into/usr" "$2"
}

# keyring_deb: the keyring package, for every machine, holds the release's keyring and papers,
# and runs nothing.
keyring_deb() {
    local package=$keyring_package into=$tmp/keyring info field
    info=$(dpkg-deb --info "$dist/$package") || flaw "$package: dpkg-deb cannot read it"
    for field in "Package: $name-archive-keyring" "Version: $version" "Architecture: all"; do
        expect "$package" "no '$field' in its control data" grep -q "^ $field" <<<"$info"
    done
    fields_ok "$package" Package Source Version Maintainer Section Priority Architecture \
        Multi-Arch Installed-Size Description "${homepage[@]}"
    homepage_ok "$package" "$info"
    no_scripts_deb "$package"
    has_files "$package" "$(deb_files "$package" | grep -v '/lintian/overrides/')" \
        "./usr/share/keyrings/$name-archive-keyring.gpg" \
        "./usr/share/doc/$name-archive-keyring/copyright" \
        "./usr/share/doc/$name-archive-keyring/changelog.gz"
    owned_ok "$package" < <(deb_owned "$package")
    dpkg-deb -x "$dist/$package" "$into" || flaw "$package: cannot unpack"
    expect "$package" "its keyring is not $name.gpg" \
        cmp -s "$dist/$name.gpg" "$into/usr/share/keyrings/$name-archive-keyring.gpg"
}

# release_rpm: the release package, for every machine, holds the file that adds the repository,
# for dnf and for zypper, the release's keys, which that file names, and those retired (the keys
# job checks both), and runs nothing.
release_rpm() {
    local package=$release_package into=$tmp/release-rpm header requires
    header=$(query --qf '%{NAME} %{VERSION}-%{RELEASE} %{ARCH} %{LICENSE}\n' "$dist/$package")
    expect "$package" "header says '$header'" \
        test "$header" == "$name-release $version-1 noarch MIT"
    requires=$(query --requires "$dist/$package" | grep -v -e '^rpmlib(' -e '^config(')
    expect "$package" "it requires: $requires" test -z "$requires"
    no_scripts_rpm "$package"
    has_files "$package" "$(query --list "$dist/$package")" "/etc/yum.repos.d/$name.repo" \
        "/etc/zypp/repos.d/$name.repo" "$keys" "$keys-retired" \
        "/usr/share/licenses/$name-release"{,/LICENSE} "/usr/share/doc/$name-release"{,/README.md}
    owned_ok "$package" < <(rpm_owned "$package")
    unpack_rpm "$package" "$into" || return 0
    expect "$package" "its keys are not $name.asc" cmp -s "$dist/$name.asc" "$into$keys"
    expect "$package" "dnf's and zypper's .repo differ" \
        cmp -s "$into/etc/yum.repos.d/$name.repo" "$into/etc/zypp/repos.d/$name.repo"
}

# rpm ARCH CLASS: the RPM's header, requirements, files and program.
rpm_package() {
    local package=$name-$version-1.$1.rpm into=$tmp/rpm-$1 header requires
    header=$(query --qf '%{NAME} %{VERSION}-%{RELEASE} %{ARCH} %{LICENSE} %{URL}|%{SUMMARY}\n' \
        "$dist/$package")
    expect "$package" "header says '$header'" test "$header" == \
        "$name $version-1 $1 MIT ${url:-(none)}|Writes the factorial nearest to an integer"
    requires=$(query --requires "$dist/$package" | grep -v '^rpmlib(')
    expect "$package" "it requires: $requires" test -z "$requires"
    no_scripts_rpm "$package"
    expect "$package" "LICENSE is not its licence file" \
        test "$(query --licensefiles "$dist/$package")" == "/usr/$doc/LICENSE"
    has_files "$package" "$(query --list "$dist/$package" | grep -vx "/usr/$doc")" \
        "${layout[@]/#//usr/}" "/usr/$doc/LICENSE" "/usr/$doc/NOTICES"
    owned_ok "$package" < <(rpm_owned "$package")
    unpack_rpm "$package" "$into" || return 0
    installed_ok "$package" "$into/usr" "$2"
}

# programs PRESET ARCHIVE ARCH FEDORA: each program shipped for the platform (in its tarball,
# .deb and RPM; or zip, unsigned; or the WebAssembly module) is the one that the preset built and
# tested, installed stripped as dist installs it, at the commit's time.
programs() {
    local into=$tmp/programs-$2 tested shipped=() file
    mkdir -p "$into/tested"
    [[ -f build/$1/CMakeCache.txt ]] ||
        { flaw "$2: no tested build in build/$1: run the presets' tests first" && return; }
    env -u DESTDIR -u CMAKE_INSTALL_MODE SOURCE_DATE_EPOCH="$commit_time" \
        cmake --install "build/$1" --strip --prefix "$into/tested" >/dev/null ||
        { flaw "$2: build/$1 does not install" && return; }
    case $2 in
        win32)
            tested=$into/tested/$name.exe
            unzip -p "$dist/$name-$version-win32.zip" "$name-$version-win32/$name.exe" \
                >"$into/zip"
            # A signed .exe is proven the unsigned one by packaging/rebuild.
            osslsigncode extract-signature -in "$into/zip" -out "$into/signature" >/dev/null 2>&1 ||
                shipped=(zip)
            ;;
        wasi)
            tested=$into/tested/$name.wasm shipped=(wasm)
            cp "$dist/$name-$version-wasi.wasm" "$into/wasm"
            ;;
        *)
            tested=$into/tested/bin/$name shipped=(tarball deb rpm)
            tar -xzOf "$dist/$name-$version-$2.tar.gz" "$name-$version-$2/bin/$name" \
                >"$into/tarball"
            dpkg-deb --fsys-tarfile "$dist/${name}_${version}_$3.deb" | tar -xO "./usr/bin/$name" \
                >"$into/deb"
            rpm2cpio "$dist/$name-$version-1.$4.rpm" |
                cpio -i --quiet --to-stdout "./usr/bin/$name" >"$into/rpm"
            ;;
    esac
    for file in "${shipped[@]}"; do
        expect "$2" "the $file's program is not the one build/$1 tested" \
            cmp -s "$tested" "$into/$file"
    done
}

# zip: the Windows program's files, papers, imports, protections and version.
zip_archive() {
    local package=$name-$version-win32.zip into=$tmp/zip top exe outside
    top=$into/$name-$version-win32 exe=$into/$name-$version-win32/$name.exe
    mkdir "$into"
    outside=$(unzip -Z1 "$dist/$package" | escaping | paste -sd ' ')
    [[ -z $outside ]] ||
        { flaw "$package: it would unpack outside its folder: $outside" && return 0; }
    unzip -q -d "$into" "$dist/$package" || flaw "$package: cannot unpack"
    has_files "$package" "$(cd "$into" && find . -type f | sed 's|^\./||')" \
        "$name-$version-win32/"{$name.exe,README.md,LICENSE,NOTICES}
    local odd
    odd=$(cd "$into" && find . ! -type f ! -type d | paste -sd ' ')
    expect "$package" "it holds what is neither a file nor a folder: $odd" test -z "$odd"
    expect "$package" "LICENSE is not ours" cmp -s LICENSE "$top/LICENSE"
    expect "$package" "its README is not README.md" cmp -s "$dist/README.md" "$top/README.md"
    notices_ok "$package" "$top/NOTICES" "libstdc++" "libgcc" "The MinGW-w64 runtime" "winpthreads"
    reports_ok "$package" sh tests/windows-imports.sh i686-w64-mingw32-objdump "$exe"
    reports_ok "$package" sh tests/protections.sh pe i686-w64-mingw32-objdump "$exe"
    expect "$package" "not stripped" grep -q 'no symbols' <(i686-w64-mingw32-nm "$exe" 2>&1)
    expect "$package" "no version $version.0 in its properties" \
        sh tests/windows-version.sh i686-w64-mingw32-windres "$exe" "$version" >/dev/null
}

# wasm: a WebAssembly module whose notices name what it holds.
wasm_program() {
    local program=$dist/$name-$version-wasi.wasm notices=$dist/$name-$version-wasi-NOTICES.txt
    expect "${program##*/}" "it is no WebAssembly module" \
        test "$(head -c 4 "$program" | od -An -c | tr -d ' ')" == '\0asm'
    expect "${notices##*/}" "it does not begin with our licence" \
        cmp -s LICENSE <(head -c "$(stat -c %s LICENSE)" "$notices")
    notices_ok "${notices##*/}" "$notices" "wasi-libc" "libc++, .* and libc++abi" "compiler-rt"
}

# bill: the bill of materials, read as JSON, names this checkout's commit, every file served, in
# every folder (but itself and the sums, which name it), and each platform's program, each with
# its real SHA-256, and nothing that is not there.
bill() {
    local platforms
    mapfile -t platforms < <(awk '!/^#/ && NF { print $2 }' packaging/platforms)
    reports_ok "$name-$version.cdx.json" python3 - "$dist" "$name" "$version" "$commit" \
        "${platforms[@]}" <<'PY'
import hashlib, io, json, os, sys, tarfile, zipfile
dist, name, version, commit, *platforms = sys.argv[1:]
bom_name = f"{name}-{version}.cdx.json"
sha256 = lambda data: hashlib.sha256(data).hexdigest()
def program(platform):  # the program's bytes, as the platform's archive holds it
    top = f"{name}-{version}-{platform}"
    if platform == "win32":
        return zipfile.ZipFile(f"{dist}/{top}.zip").read(f"{top}/{name}.exe")
    if platform == "wasi":
        return open(f"{dist}/{top}.wasm", "rb").read()
    return tarfile.open(f"{dist}/{top}.tar.gz").extractfile(f"{top}/bin/{name}").read()
try:
    bom = json.load(open(f"{dist}/{bom_name}"))
except (OSError, ValueError) as error:
    sys.exit(f"cannot read it as JSON: {error}")
wrong, named = [], set()
commits = bom.get("metadata", {}).get("component", {}).get("pedigree", {}).get("commits")
if commits != [{"uid": commit}]:
    wrong.append(f"it names the commits {commits}, not this checkout's, {commit}")
for component in bom.get("components", []):
    ref = component.get("bom-ref", "")
    kind, _, what = ref.partition(":")
    if kind not in ("file", "program"):
        continue
    hashes = [h["content"] for h in component.get("hashes", []) if h.get("alg") == "SHA-256"]
    try:
        real = sha256(open(f"{dist}/{what}", "rb").read() if kind == "file" else program(what))
    except (OSError, KeyError) as error:
        wrong.append(f"{ref} is not in the release ({error})")
        continue
    named.add(ref)
    if hashes != [real]:
        wrong.append(f"{ref} has SHA-256 {hashes}, not {real}")
for platform in platforms:
    if f"program:{platform}" not in named:
        wrong.append(f"it does not name the program of {platform}")
hashed_elsewhere = (bom_name, "SHA256SUMS", "SHA256SUMS.asc")  # they come after the bill
for folder, _, files in os.walk(dist):
    for file in sorted(os.path.relpath(f"{folder}/{f}", dist) for f in files):
        if file not in hashed_elsewhere and f"file:{file}" not in named:
            wrong.append(f"it does not name {file}")
print("; ".join(wrong) if wrong else "the commit, and every file and program with its SHA-256")
sys.exit(1 if wrong else 0)
PY
}

# readme: the README served is this commit's, with the release's address where it says RELEASE/
# and, in place of the paragraph that says so, the address, the keys and the commit; nothing
# else changed, so that its commands work as printed.  And it names no other version.
readme() {
    reports_ok README.md python3 - "$dist/README.md" README.md "$commit" <<'PY'
import re, sys
served_path, ours_path, commit = sys.argv[1:]
served, ours = open(served_path).read(), open(ours_path).read()
def paragraphs(text):
    return text.split("\n\n")
wrong = []
filled = [p for p in paragraphs(served) if p.startswith("This release is served at ")]
if not filled:
    if served != ours:
        wrong.append("it is not this commit's README.md")
else:
    match = re.fullmatch(r"This release is served at (\S+), and its keys have the fingerprints? "
                         r"`[0-9A-F]{40}`((, `[0-9A-F]{40}`)* and `[0-9A-F]{40}`)?\.\n"
                         r"It is built from commit `([0-9a-f]{40})`\."
                         r"(\nIts Windows program is signed by `[^`\n]+`\.)?", filled[0])
    if len(filled) != 1 or not match:
        wrong.append(f"its paragraph of the release's address, keys, commit and signer is not "
                     f"one: {filled[0]!r}")
    else:
        url, built = match.group(1), match.group(4)
        if built != commit:
            wrong.append(f"it names the commit {built}, not this checkout's, {commit}")
        want = [filled[0] if p.startswith("RELEASE below stands for ") else p
                for p in paragraphs(ours.replace("RELEASE/", url + "/"))]
        for number, (got, line) in enumerate(zip(served.splitlines(),
                                                 "\n\n".join(want).splitlines()), 1):
            if got != line:
                wrong.append(f"line {number} is '{got}', not '{line}'")
                break
        else:
            if served != "\n\n".join(want):
                wrong.append("its end is not this commit's README.md's")
print("; ".join(wrong) if wrong else "this commit's, with the release's address, keys and commit")
sys.exit(1 if wrong else 0)
PY
    local said  # the commit's names no version but the project's, nor then does the one served
    if said=$(cmake -DSOURCE=. -DVERSION="$version" -P tests/readme.cmake 2>&1); then pass; else
        flaw "README.md: it names another version than $version:" \
            "$(grep -o 'README.md:[0-9]* names .*' <<<"$said" | paste -sd ' ')"
    fi
}

# sources: the files that add the repositories ask for their signatures, and nothing that would
# let a package or an index in without one: every field is one we write, with our value; and the
# README served names the release's address.
sources() {
    local repo=$tmp/sources.repo
    rpm2cpio "$dist/$release_package" |
        cpio -i --quiet --to-stdout "./etc/yum.repos.d/$name.repo" >"$repo" ||
        flaw "$release_package: no .repo"
    reports_ok "$name.sources and $name.repo" python3 - "$dist" "$name" "$repo" "$keys" <<'PY'
import configparser, sys
dist, name, repo_path, keys = sys.argv[1:]
wrong = []
fields = dict(line.split(": ", 1) for line in open(f"{dist}/{name}.sources").read().splitlines())
url = fields.get("URIs", "").removesuffix("/apt")
want = {"Types": "deb", "URIs": f"{url}/apt", "Suites": "stable", "Components": "main",
        "Signed-By": f"/usr/share/keyrings/{name}-archive-keyring.gpg"}
for field in sorted(set(fields) | set(want)):
    if fields.get(field) != want.get(field):
        wrong.append(f"{name}.sources: {field}: {fields.get(field)}, not {want.get(field)}")
repo = configparser.ConfigParser(interpolation=None)
repo.read(repo_path)
values = dict(repo[name]) if repo.has_section(name) else {}
want = {"name": name, "baseurl": f"{url}/rpm", "enabled": "1", "gpgcheck": "1",
        "repo_gpgcheck": "1", "gpgkey": f"file://{keys}", "metadata_expire": "6h"}
for key in sorted(set(values) | set(want)):
    if values.get(key) != want.get(key):
        wrong.append(f"{name}.repo: {key}={values.get(key)}, not {want.get(key)}")
if repo.sections() != [name]:
    wrong.append(f"{name}.repo: sections {repo.sections()}, not [{name}]")
if f"This release is served at {url}," not in open(f"{dist}/README.md").read():
    wrong.append(f"README.md does not name {url}")
print("; ".join(wrong) if wrong else "both ask for signatures")
sys.exit(1 if wrong else 0)
PY
    local made=$tmp/sources
    mkdir "$made"
    (cd "$made" && for kind in sources repo; do
        SOURCE_DATE_EPOCH=0 cmake -DKIND=$kind -DURL="$url" -P "$here/packaging/templates.cmake"
    done) || flaw "packaging/templates.cmake: it made no .sources or .repo"
    expect "$name.sources" "it is not what packaging/templates makes for $url" \
        cmp -s "$made/$name.sources" "$dist/$name.sources"
    expect "$release_package" "its .repo is not what packaging/templates makes for $url" \
        cmp -s "$made/$name.repo" "$repo"
}

# manifests: winget's and Scoop's name the zip by its hash, and the program by a path in it, and
# every address in them is the release's, or a file of it.
manifests() {
    reports_ok "winget and Scoop" python3 - "$dist" "$name-$version-win32.zip" "$url" \
        "$version" <<'PY'
import glob, hashlib, json, sys, zipfile, yaml
dist, zip_name, url, version = sys.argv[1:]
zip_path = f"{dist}/{zip_name}"
sha256 = hashlib.sha256(open(zip_path, "rb").read()).hexdigest()
members = zipfile.ZipFile(zip_path).namelist()
wrong = []
def addresses(value):  # every string in a manifest that holds an address
    if isinstance(value, dict):
        return [a for v in value.values() for a in addresses(v)]
    if isinstance(value, list):
        return [a for v in value for a in addresses(v)]
    return [value] if isinstance(value, str) and "://" in value else []
ours = {url,
        f"{url}/{zip_name}", f"{url}/SHA256SUMS", f"{url}/nearest-factorial-$version-win32.zip"}
folder = f"{dist}/winget/manifests/n/NearestFactorial/NearestFactorial/{version}"
winget = {path: yaml.safe_load(open(path)) for path in sorted(glob.glob(f"{folder}/*.yaml"))}
installer = winget.get(f"{folder}/NearestFactorial.NearestFactorial.installer.yaml", {})
for entry in installer.get("Installers", []):
    if entry["InstallerSha256"].lower() != sha256: wrong.append("winget: InstallerSha256")
    if entry["InstallerUrl"] != f"{url}/{zip_name}":
        wrong.append(f"winget: InstallerUrl is {entry['InstallerUrl']}, not {url}/{zip_name}")
for nested in installer.get("NestedInstallerFiles", []):
    if nested["RelativeFilePath"].replace("\\", "/") not in members:
        wrong.append("winget: " + nested["RelativeFilePath"] + " is not in the zip")
for path, manifest in winget.items():
    if manifest.get("PackageVersion") != version:
        wrong.append(f"winget: {path.rpartition('/')[2]}: PackageVersion is not {version}")
    for address in addresses(manifest):
        if address not in ours:
            wrong.append(f"winget: {path.rpartition('/')[2]} names {address}, no file of {url}")
scoop = json.load(open(f"{dist}/scoop/nearest-factorial.json"))
if scoop.get("hash") != sha256: wrong.append("scoop: hash")
if scoop.get("url") != f"{url}/{zip_name}":
    wrong.append(f"scoop: url is {scoop.get('url')}, not {url}/{zip_name}")
if scoop.get("extract_dir", "") + "/" + scoop.get("bin", "") not in members:
    wrong.append("scoop: bin")
for address in addresses(scoop):
    if address not in ours and address != "$baseurl/SHA256SUMS":
        wrong.append(f"scoop: it names {address}, no file of {url}")
print("; ".join(wrong) if wrong else "the manifests name the zip at the release's address")
sys.exit(1 if wrong else 0)
PY
    local made=$tmp/manifests file
    mkdir "$made"
    cp "$dist/$name-$version-win32.zip" "$made"
    (cd "$made" && SOURCE_DATE_EPOCH=0 cmake -DKIND=manifests -DURL="$url" -DVERSION="$version" \
        -DZIP="$name-$version-win32.zip" -P "$here/packaging/templates.cmake") ||
        flaw "packaging/templates.cmake: it made no manifests"
    while read -r file; do
        expect "$file" "it is not what packaging/templates makes for this zip and address" \
            cmp -s "$made/$file" "$dist/$file"
    done < <(cd "$made" && find winget scoop -type f | LC_ALL=C sort)
}

# source: the source archive is this commit's tree, as git archive makes it, file for file: its
# names, kinds, modes and bytes.  In the unpacked source archive, with no git, it is the folder's.
source_archive() {
    local package=$name-$version.tar.gz from=(git archive --format=tar "--prefix=$name-$version/"
        HEAD)
    [[ -e .git ]] || from=(tar -c --transform "s|^\.|$name-$version|" --exclude=./build \
        --exclude=node_modules .)
    reports_ok "$package" python3 - "$dist/$package" "$commit" "${from[@]}" <<'PY'
import io, subprocess, sys, tarfile
archive, commit, *command = sys.argv[1:]
def members(tar):
    return {m.name.rstrip("/"): (m.type, m.mode, m.linkname, tar.extractfile(m).read()
                                 if m.isfile() else b"") for m in tar.getmembers()
            if m.type != tarfile.XGLTYPE}
ours = members(tarfile.open(fileobj=io.BytesIO(subprocess.run(command, stdout=subprocess.PIPE,
                                                                check=True).stdout)))
try:
    theirs = members(tarfile.open(archive))
except (OSError, tarfile.TarError) as error:
    sys.exit(f"cannot read it: {error}")
def listed(names):
    names = sorted(n.partition("/")[2] for n in names)
    return ", ".join(names[:8]) + (f" and {len(names) - 8} more" if len(names) > 8 else "")
wrong = []
if lacks := set(ours) - set(theirs):
    wrong.append(f"it lacks {len(lacks)} of the commit's {len(ours)} paths: {listed(lacks)}")
if extra := set(theirs) - set(ours):
    wrong.append(f"it holds {len(extra)} paths that the commit does not: {listed(extra)}")
if changed := [n for n in set(ours) & set(theirs) if ours[n][0] != theirs[n][0]
               or ours[n][2:] != theirs[n][2:] or ours[n][1] & 0o111 != theirs[n][1] & 0o111]:
    wrong.append(f"{len(changed)} of its files are not the commit's: {listed(changed)}")
print("; ".join(wrong) if wrong else f"commit {commit}'s tree")
sys.exit(1 if wrong else 0)
PY
}

# --- The release, job by job: files first, then the others side by side, each unit in a
# process group of its own with its report in a file, shown in this order once all have ended.
shopt -s nullglob
# First the files, whatever --only asks for: a release with a file missing or too many is not
# one, and nothing more is tested.
files
if ((failed)); then
    printf '%d passed, %d failed: the release is not whole\n' "$passed" "$failed"
    exit 1
fi
# The release's keys, with the revocations they carry in either file: those revoked, those
# revoked or with a revoked subkey, and the revoked subkeys.
revoked='' retired='' revoked_subkeys=''
if $signed; then
    gpg --batch --quiet --no-autostart --import "$dist/$name.gpg" "$dist/$name.asc" 2>/dev/null
    # shellcheck disable=SC2119  # no key named: every key held
    states=$(key_states)
    revoked=$(awk '$1 == "pub" && $2 == "r" { print $3 }' <<<"$states" | sort -u)
    retired=$(awk '$2 == "r" { print $4 }' <<<"$states" | sort -u)
    revoked_subkeys=$(awk '$1 == "sub" && $2 == "r" { print $3 }' <<<"$states" | sort -u)
fi
units=()
if $signed && wanted keys; then units+=(keys); fi
for line in "${linux[@]}"; do
    read -r _ archive deb fedora class _ <<<"$line"
    if wanted tarball; then units+=("tarball $archive $class"); fi
    if wanted deb; then units+=("deb $deb $class"); fi
    if wanted rpm; then units+=("rpm_package $fedora $class"); fi
done
while read -r preset archive deb fedora _; do
    if wanted programs; then units+=("programs $preset $archive $deb $fedora"); fi
done < <(awk '!/^#/ && NF' packaging/platforms)
if $signed && wanted deb; then units+=(keyring_deb); fi
if $signed && $addressed && wanted rpm; then units+=(release_rpm); fi
if wanted zip; then units+=(zip_archive); fi
if wanted wasm; then units+=(wasm_program); fi
if wanted bill; then units+=(bill); fi
if wanted readme; then units+=(readme); fi
if $signed && $addressed && wanted sources; then units+=(sources); fi
if $addressed && wanted manifests; then units+=(manifests); fi
if wanted source; then units+=(source_archive); fi
# unit INDEX: the unit's job run, its report in a file, and then its counts.
unit() {
    local job passed=0 failed=0
    read -r -a job <<<"${units[$1]}"
    "${job[@]}" >"$tmp/unit.$1" 2>&1
    echo "$passed $failed" >"$tmp/unit.$1.counts"
}
# start INDEX: the unit in the background, in a process group of its own.
started=()
start() {
    in_background unit "$1"
    started[$1]=${background[-1]}
}
for i in "${!units[@]}"; do start "$i"; done
for i in "${!units[@]}"; do
    wait "${started[i]}"
    cat "$tmp/unit.$i"
    if read -r unit_passed unit_failed <"$tmp/unit.$i.counts"; then
        passed=$((passed + unit_passed)) failed=$((failed + unit_failed))
    else
        flaw "${units[i]}: it ended without its counts"
    fi
done

# A check that checked nothing has not passed.
((passed + failed)) || flaw "$dist: no job checked anything: ${only:-every job} needs what it lacks"
printf '%d passed, %d failed\n' "$passed" "$failed"
[[ $failed -eq 0 ]]
