#!/usr/bin/env bash
# Builds the Debian package from a scratch copy of the tree as a Debian administrator would, runs
# lintian on it, and checks what it holds. Run as root it then sets up a counter machine with it:
# installs it, sells through the shared folder as two clerks of the group in turn, logs a clerk in
# through the shipped login profile, removes and purges it (which keeps a folder with sales in it
# and deletes one without), and leaves the accounts and the folder as it found them.
#   tests/package/check_package.sh SOURCE_DIR
# Exits 77 (skipped) when the install cannot be tried: not root, or a machine already set up.
set -euo pipefail

source_dir="$(cd "$1" && pwd)"
clerks=(taquilla-clerk-a taquilla-clerk-b)
outsider=taquilla-outsider
folder=/var/lib/taquilla

scratch="$(mktemp -d "${TMPDIR:-/tmp}/taquilla-package.XXXXXX")"
homes=""
created_users=()
installed=no
station_made=no
# The line the README gives for the end of a clerk's ~/.profile.
profile_line='[ -r /usr/share/taquilla/profile.sh ] && . /usr/share/taquilla/profile.sh'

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
    # A purge keeps a folder with sales in it, and its group: neither was here before.
    if [ "$station_made" = yes ]; then
        rm -rf "$folder"
        if getent group taquilla >/dev/null; then
            groupdel taquilla >/dev/null 2>&1 || true
        fi
    fi
    rm -rf "$scratch"
    if [ -n "$homes" ]; then
        rm -rf "$homes"
    fi
}
trap cleanup EXIT

echo "== building the package in $scratch"
mkdir "$scratch/taquilla"
tar -C "$source_dir" --exclude=./.git --exclude=./build --exclude='./build-*' --exclude=./run \
    --exclude='./obj-*' --exclude=./debian/taquilla --exclude=./debian/.debhelper -cf - . |
    tar -C "$scratch/taquilla" -xf -
if ! (cd "$scratch/taquilla" && dpkg-buildpackage -us -uc -b) >"$scratch/build.log" 2>&1; then
    tail -n 80 "$scratch/build.log"
    fail "dpkg-buildpackage failed"
fi
if grep -nE '^[^ ]+:[0-9]+:[0-9]+: warning:' "$scratch/build.log"; then
    fail "the package build printed compiler warnings"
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
    ./usr/share/doc/taquilla/changelog.gz ./usr/share/doc/taquilla/README.md.gz \
    ./usr/share/taquilla/profile.sh ./etc/taquilla/rutas.conf; do
    grep -qxF "$path" "$scratch/contents" || fail "the package lacks $path"
done
dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/share/doc/taquilla/copyright |
    cmp -s - "$source_dir/debian/copyright" || fail "the installed copyright is not debian/copyright"
dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/share/taquilla/profile.sh >"$scratch/profile.sh"
sh -n "$scratch/profile.sh" || fail "profile.sh does not pass sh -n"
grep -qxF "    $profile_line" "$source_dir/README.md" ||
    fail "the README does not give the line that sources profile.sh"

dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./etc/taquilla/rutas.conf |
    cmp -s - "$source_dir/debian/rutas.conf" || fail "the installed route file is not debian/rutas.conf"

# The program opens libpq and libcups with dlopen, where shlibs cannot see them: the package
# names them itself.
depends="$(dpkg-deb -f "$deb" Depends)"
for library in libpq5 libcups2; do
    echo "$depends" | tr ',' '\n' | grep -qE "^ *$library( |\$)" ||
        fail "the package does not depend on $library: $depends"
done

# The C++ runtime is linked into the program: the package names its source, and does not
# depend on the shared one.
dpkg-deb -f "$deb" Built-Using | grep -qE '^gcc-[0-9]+ \(= [^)]+\)$' ||
    fail "the package does not name the C++ runtime it carries: $(dpkg-deb -f "$deb" Built-Using)"
if echo "$depends" | grep -qE 'libstdc\+\+'; then
    fail "the package depends on the shared C++ runtime: $depends"
fi

echo "== maintainer scripts"
dpkg-deb -e "$deb" "$scratch/control"
grep -qxF /etc/taquilla/rutas.conf "$scratch/control/conffiles" ||
    fail "the route file is not a conffile"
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
if getent group taquilla >/dev/null || [ -e "$folder" ] || [ -e /etc/taquilla ]; then
    echo "SKIPPED: a group taquilla, a $folder or an /etc/taquilla is already here, so the" \
        "machine is left alone"
    exit 77
fi
accounts_before="$(cat /etc/passwd /etc/group /etc/shadow /etc/gshadow | sha256sum)"

install_package() {
    installed=yes
    station_made=yes
    dpkg -i "$deb" >"$scratch/install.log" 2>&1 ||
        { cat "$scratch/install.log"; fail "dpkg -i failed"; }
}

purge_package() {
    dpkg --purge taquilla >"$scratch/purge.log" 2>&1 ||
        { cat "$scratch/purge.log"; fail "dpkg --purge failed"; }
    cat "$scratch/purge.log"
    installed=no
}

echo "== installing"
install_package
gid="$(getent group taquilla | cut -d: -f3)" || fail "no group taquilla after the install"
[ "$gid" -lt 1000 ] || fail "the group taquilla is not a system group (gid $gid)"
[ "$(stat -c '%U:%G %a' "$folder")" = "root:taquilla 2770" ] ||
    fail "$folder is $(stat -c '%U:%G %a' "$folder"), not root:taquilla 2770"
# Only root may change the fares the desks read.
[ "$(stat -c '%U:%G %a' /etc/taquilla/rutas.conf)" = "root:root 644" ] ||
    fail "/etc/taquilla/rutas.conf is $(stat -c '%U:%G %a' /etc/taquilla/rutas.conf)"
[ "$(man -L es -w taquilla)" = /usr/share/man/es/man1/taquilla.1.gz ] ||
    fail "man -L es does not find the Spanish manual page"

# The first clerk logs in with a shell and a home whose ~/.profile ends with the README's line.
homes="$(mktemp -d "${TMPDIR:-/tmp}/taquilla-homes.XXXXXX")"
chmod 755 "$homes"
login_home="$homes/${clerks[0]}"
useradd --system --create-home --home-dir "$login_home" --shell /bin/sh --groups taquilla \
    "${clerks[0]}"
created_users+=("${clerks[0]}")
printf '%s\n' "$profile_line" >>"$login_home/.profile"
useradd --system --no-create-home --shell /usr/sbin/nologin --groups taquilla "${clerks[1]}"
created_users+=("${clerks[1]}")
useradd --system --no-create-home --shell /usr/sbin/nologin "$outsider"
created_users+=("$outsider")

as_user() {
    local user="$1"
    shift
    setpriv --reuid="$user" --regid="$user" --init-groups "$@"
}

# A clerk's desk in the station's folder, with the keys piped in, under the profile's umask or
# the one given.
at_the_counter() {
    local user="$1" keys="$2" mask="${3:-007}"
    printf '%b' "$keys" | as_user "$user" sh -c "umask $mask && exec taquilla -C $folder" \
        >"$scratch/$user.log" 2>&1 ||
        { cat "$scratch/$user.log"; fail "the desk of $user did not end with status 0"; }
}

archived_journal() {
    compgen -G "$folder/archivo/*/movimientos.csv" >/dev/null
}

# A login of the first clerk on a terminal of 80x24, keys typed in; what it showed is the log.
login_on_a_terminal() {
    local keys="$1"
    printf '%b' "$keys" | TERM=xterm timeout 60 script -qec \
        "stty rows 24 cols 80 && su - ${clerks[0]}" /dev/null >"$scratch/login.log" 2>&1 ||
        { cat "$scratch/login.log"; fail "the terminal login did not end with status 0"; }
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
# With umask 022, the journal this first sale makes still takes the bus files' mode and group.
at_the_counter "${clerks[0]}" ' 1s12\nLuis\n1s66 ' 022
grep -qx '2 A 150 1 Luis' "$folder/bux1.txt" || fail "the first clerk's sale is not in bux1.txt"
expect_shared movimientos.csv "${clerks[0]}"
at_the_counter "${clerks[1]}" ' 1s13\nAna\n1s66 '
grep -q 'Error al guardar' "$scratch/${clerks[1]}.log" &&
    { cat "$scratch/${clerks[1]}.log"; fail "the second clerk could not save"; }
grep -qx '2 A 150 1 Luis' "$folder/bux1.txt" || fail "the second clerk lost the first one's sale"
grep -qx '3 A 150 1 Ana' "$folder/bux1.txt" || fail "the second clerk's sale is not in bux1.txt"
for bus in 1 2 3 4 5; do
    expect_shared "bux$bus.txt" "${clerks[1]}"
done
if as_user "$outsider" cat "$folder/bux1.txt" >/dev/null 2>&1; then
    fail "a user outside the group can read the passengers' names"
fi

echo "== a clerk's login"
sha256sum "$folder"/bux*.txt >"$scratch/day.sum"
su - "${clerks[0]}" -c 'echo "the command ran in $PWD"' >"$scratch/command.log" 2>&1 ||
    { cat "$scratch/command.log"; fail "su - -c did not run its command"; }
[ "$(cat "$scratch/command.log")" = "the command ran in $login_home" ] ||
    { cat "$scratch/command.log"; fail "su - -c did something besides its command"; }
su - "${clerks[0]}" </dev/null >"$scratch/no-terminal.log" 2>&1 ||
    { cat "$scratch/no-terminal.log"; fail "a login without a terminal did not end with status 0"; }
[ ! -s "$scratch/no-terminal.log" ] ||
    { cat "$scratch/no-terminal.log"; fail "a login without a terminal started the desk"; }
sha256sum -c --quiet "$scratch/day.sum" || fail "a login without a terminal touched the bus files"
login_on_a_terminal ' 1s14\rRosa\r1s66 '
grep -qx '4 A 150 1 Rosa' "$folder/bux1.txt" ||
    { cat "$scratch/login.log"; fail "the terminal login did not sell at the desk"; }
[ ! -e "$login_home/bux1.txt" ] || fail "the login's desk worked in the clerk's home"

echo "== the office commands from elsewhere"
(cd / && as_user "${clerks[1]}" taquilla --corte -C "$folder") >"$scratch/close.log" 2>&1 ||
    { cat "$scratch/close.log"; fail "--corte -C $folder failed"; }
grep -q "^Ventanilla ${clerks[0]}@" "$scratch/close.log" ||
    { cat "$scratch/close.log"; fail "the close does not hold the first clerk's sales"; }
(cd / && as_user "${clerks[1]}" taquilla --nuevo-dia) >"$scratch/outside.log" 2>&1 &&
    fail "--nuevo-dia outside the station's folder was not refused"
grep -q 'no tiene archivos de camion' "$scratch/outside.log" ||
    { cat "$scratch/outside.log"; fail "--nuevo-dia outside the station did not say why"; }
[ ! -e /bux1.txt ] || fail "--nuevo-dia outside the station made bus files there"
(cd / && as_user "${clerks[1]}" sh -c "umask 022 && exec taquilla -C $folder --nuevo-dia") \
    >"$scratch/new-day.log" 2>&1 || { cat "$scratch/new-day.log"; fail "--nuevo-dia failed"; }
archived_journal ||
    { cat "$scratch/new-day.log"; fail "the new day did not archive the journal"; }
at_the_counter "${clerks[0]}" ' 1s15\nPaco\n1s66 '

echo "== removing, then purging a folder with sales in it"
dpkg --remove taquilla >"$scratch/remove.log" 2>&1 || { cat "$scratch/remove.log"; fail "dpkg --remove failed"; }
[ -f "$folder/bux1.txt" ] || fail "the removal took the bus files with it"
# The shell's answer, unlike the typed line the terminal echoes, holds 42.
login_on_a_terminal 'echo an ordinary login $((6 * 7))\rexit\r'
grep -q 'an ordinary login 42' "$scratch/login.log" ||
    { cat "$scratch/login.log"; fail "the login after the removal is not an ordinary one"; }
if grep -qiE 'not found|cannot open|No such file' "$scratch/login.log"; then
    cat "$scratch/login.log"
    fail "the login after the removal complained"
fi
# The profile itself, left behind where the program is gone, is as quiet.
TERM=xterm timeout 60 script -qec "sh -i -c '. $scratch/profile.sh; echo survived'" /dev/null \
    </dev/null >"$scratch/profile.log" 2>&1 ||
    { cat "$scratch/profile.log"; fail "profile.sh ended the shell"; }
grep -q '^survived' "$scratch/profile.log" ||
    { cat "$scratch/profile.log"; fail "profile.sh without the program did not go on"; }
purge_package
grep -qF "Keeping $folder" "$scratch/purge.log" || fail "the purge did not say it keeps $folder"
grep -qx '5 A 150 1 Paco' "$folder/bux1.txt" || fail "the purge took the bus files with it"
archived_journal || fail "the purge took the archive with it"
getent group taquilla >/dev/null || fail "the purge took the group of the kept folder"

echo "== installing again over the kept folder, then purging one without sales"
install_package
[ "$(stat -c '%U:%G %a' "$folder")" = "root:taquilla 2770" ] ||
    fail "$folder is $(stat -c '%U:%G %a' "$folder") after the second install"
at_the_counter "${clerks[1]}" ' 1s16\nIvan\n1s66 '
grep -qx '5 A 150 1 Paco' "$folder/bux1.txt" || fail "the second install lost the kept sales"
grep -qx '6 A 150 1 Ivan' "$folder/bux1.txt" || fail "the kept folder does not serve the clerks"
# What the desk leaves beside the records is no record: the lock files stay.
rm -rf "$folder"/bux?.txt "$folder/movimientos.csv" "$folder/archivo"
[ -e "$folder/taquilla.lock" ] || fail "the desk left no taquilla.lock to test the purge with"
purge_package
grep -qF "Removing $folder" "$scratch/purge.log" || fail "the purge did not say it removes $folder"
[ ! -e "$folder" ] || fail "$folder is still there after the purge"
! getent group taquilla >/dev/null || fail "the group taquilla is still there after the purge"
[ ! -e /etc/taquilla/rutas.conf ] || fail "/etc/taquilla/rutas.conf is still there after the purge"
station_made=no
for user in "${created_users[@]}"; do
    userdel "$user"
done
created_users=()
[ "$(cat /etc/passwd /etc/group /etc/shadow /etc/gshadow | sha256sum)" = "$accounts_before" ] ||
    fail "the accounts of the machine are not as they were"
echo "== the package builds lintian-clean and serves two clerks; the machine is as it was"
