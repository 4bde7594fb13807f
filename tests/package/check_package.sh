#!/usr/bin/env bash
# Builds the Debian package from a scratch copy of the tree as a Debian administrator would, runs
# lintian on it, and checks what it holds. Run as root it then sets up a counter machine with it:
# installs it, sells through the shared folder as two clerks of the group in turn, removes and
# purges it, and leaves the accounts and the folder as it found them.
#   tests/package/check_package.sh SOURCE_DIR
# Exits 77 (skipped) when the install cannot be tried: not root, or a machine already set up.
set -euo pipefail

source_dir="$(cd "$1" && pwd)"
clerks=(taquilla-clerk-a taquilla-clerk-b)
outsider=taquilla-outsider
folder=/var/lib/taquilla

scratch="$(mktemp -d "${TMPDIR:-/tmp}/taquilla-package.XXXXXX")"
created_users=()
installed=no

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

cleanup() {
    if [ "$installed" = yes ]; then
        dpkg --purge taquilla >/dev/null 2>&1 || true
    fi
    for user in "${created_users[@]}"; do
        userdel "$user" >/dev/null 2>&1 || true
    done
    rm -rf "$scratch"
}
trap cleanup EXIT

echo "== building the package in $scratch"
mkdir "$scratch/taquilla"
tar -C "$source_dir" --exclude=./.git --exclude=./build --exclude='./build-*' --exclude=./desk \
    --exclude='./obj-*' --exclude=./debian/taquilla --exclude=./debian/.debhelper -cf - . |
    tar -C "$scratch/taquilla" -xf -
if ! (cd "$scratch/taquilla" && dpkg-buildpackage -us -uc -b) >"$scratch/build.log" 2>&1; then
    tail -n 80 "$scratch/build.log"
    fail "dpkg-buildpackage failed"
fi
version="$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Version)"
arch="$(dpkg-architecture -qDEB_HOST_ARCH)"
deb="$scratch/taquilla_${version}_${arch}.deb"
changes="$scratch/taquilla_${version}_${arch}.changes"
[ -f "$deb" ] || fail "no $(basename "$deb") beside the tree: $(ls "$scratch")"

echo "== lintian --pedantic -E -I"
lintian_status=0
lintian --pedantic -E -I "$changes" >"$scratch/lintian.log" 2>&1 || lintian_status=$?
cat "$scratch/lintian.log"
if grep -q '^[EW]: ' "$scratch/lintian.log"; then
    fail "lintian found errors or warnings"
fi
[ "$lintian_status" -eq 0 ] || fail "lintian ended with status $lintian_status"

echo "== contents"
dpkg-deb -c "$deb" | awk '{ print $6 }' >"$scratch/contents"
for path in ./usr/bin/taquilla ./usr/share/man/man1/taquilla.1.gz \
    ./usr/share/man/es/man1/taquilla.1.gz ./usr/share/doc/taquilla/copyright \
    ./usr/share/doc/taquilla/changelog.gz; do
    grep -qxF "$path" "$scratch/contents" || fail "the package lacks $path"
done
dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/share/doc/taquilla/copyright |
    cmp -s - "$source_dir/debian/copyright" || fail "the installed copyright is not debian/copyright"

echo "== maintainer scripts"
dpkg-deb -e "$deb" "$scratch/control"
for script in postinst postrm; do
    [ -f "$scratch/control/$script" ] || fail "the package has no $script"
done
for script in preinst postinst prerm postrm; do
    if [ -f "$scratch/control/$script" ]; then
        sh -n "$scratch/control/$script" || fail "$script does not pass sh -n"
    fi
done

if [ "$(id -u)" -ne 0 ]; then
    echo "SKIPPED: not root, so the package is not installed"
    exit 77
fi
if dpkg-query -W -f='${Status}' taquilla 2>/dev/null | grep -qv 'not-installed'; then
    echo "SKIPPED: taquilla is already installed (or not purged) here, so it is left alone"
    exit 77
fi
for user in "${clerks[@]}" "$outsider"; do
    if getent passwd "$user" >/dev/null || getent group "$user" >/dev/null; then
        echo "SKIPPED: an account $user already exists here"
        exit 77
    fi
done
if getent group taquilla >/dev/null || [ -e "$folder" ]; then
    echo "SKIPPED: a group taquilla or a $folder is already here, so the machine is left alone"
    exit 77
fi
accounts_before="$(cat /etc/passwd /etc/group /etc/shadow /etc/gshadow | sha256sum)"

echo "== installing"
installed=yes
dpkg -i "$deb" >"$scratch/install.log" 2>&1 || { cat "$scratch/install.log"; fail "dpkg -i failed"; }
gid="$(getent group taquilla | cut -d: -f3)" || fail "no group taquilla after the install"
[ "$gid" -lt 1000 ] || fail "the group taquilla is not a system group (gid $gid)"
[ "$(stat -c '%U:%G %a' "$folder")" = "root:taquilla 2770" ] ||
    fail "$folder is $(stat -c '%U:%G %a' "$folder"), not root:taquilla 2770"
[ "$(man -L es -w taquilla)" = /usr/share/man/es/man1/taquilla.1.gz ] ||
    fail "man -L es does not find the Spanish manual page"

for user in "${clerks[@]}"; do
    useradd --system --no-create-home --shell /usr/sbin/nologin --groups taquilla "$user"
    created_users+=("$user")
done
useradd --system --no-create-home --shell /usr/sbin/nologin "$outsider"
created_users+=("$outsider")

# What the README's login snippet does for a clerk, with the keys piped in.
at_the_counter() {
    local user="$1" keys="$2"
    printf '%b' "$keys" | setpriv --reuid="$user" --regid="$user" --init-groups \
        sh -c "umask 007 && cd $folder && exec taquilla" >"$scratch/$user.log" 2>&1 ||
        { cat "$scratch/$user.log"; fail "the desk of $user did not end with status 0"; }
}

expect_shared() {
    local name="$1" owner="$2"
    [ "$(stat -c '%U:%G %a' "$folder/$name")" = "$owner:taquilla 660" ] ||
        fail "$name is $(stat -c '%U:%G %a' "$folder/$name"), not $owner:taquilla 660"
}

echo "== two clerks at the counter"
at_the_counter "${clerks[0]}" ' '
for bus in 1 2 3 4 5; do
    expect_shared "bux$bus.txt" "${clerks[0]}"
done
at_the_counter "${clerks[0]}" ' 1s12\nLuis\n1s66 '
grep -qx '2 A 150 1 Luis' "$folder/bux1.txt" || fail "the first clerk's sale is not in bux1.txt"
at_the_counter "${clerks[1]}" ' 1s13\nAna\n1s66 '
grep -q 'Error al guardar' "$scratch/${clerks[1]}.log" &&
    { cat "$scratch/${clerks[1]}.log"; fail "the second clerk could not save"; }
grep -qx '2 A 150 1 Luis' "$folder/bux1.txt" || fail "the second clerk lost the first one's sale"
grep -qx '3 A 150 1 Ana' "$folder/bux1.txt" || fail "the second clerk's sale is not in bux1.txt"
for bus in 1 2 3 4 5; do
    expect_shared "bux$bus.txt" "${clerks[1]}"
done
if setpriv --reuid="$outsider" --regid="$outsider" --init-groups \
    cat "$folder/bux1.txt" >/dev/null 2>&1; then
    fail "a user outside the group can read the passengers' names"
fi

echo "== removing, then purging"
dpkg --remove taquilla >"$scratch/remove.log" 2>&1 || { cat "$scratch/remove.log"; fail "dpkg --remove failed"; }
[ -f "$folder/bux1.txt" ] || fail "the removal took the bus files with it"
dpkg --purge taquilla >"$scratch/purge.log" 2>&1 || { cat "$scratch/purge.log"; fail "dpkg --purge failed"; }
cat "$scratch/purge.log"
installed=no
grep -q "Removing $folder" "$scratch/purge.log" || fail "the purge did not say it removes $folder"
[ ! -e "$folder" ] || fail "$folder is still there after the purge"
! getent group taquilla >/dev/null || fail "the group taquilla is still there after the purge"
for user in "${created_users[@]}"; do
    userdel "$user"
done
created_users=()
[ "$(cat /etc/passwd /etc/group /etc/shadow /etc/gshadow | sha256sum)" = "$accounts_before" ] ||
    fail "the accounts of the machine are not as they were"
echo "== the package builds lintian-clean and serves two clerks; the machine is as it was"
