#!/usr/bin/env bash
# Builds the Debian package from a Release build (build-package, apart from the sanitized test build), checks it
# with lintian, desktop-file-validate, appstreamcli and groff, installs it with dpkg on this machine, checks what a
# user gets (programs on PATH, manuals, the desktop database's handler of disc images, bash completion) and removes
# it again. Each step stops the run with a message that says which step failed. Installing needs root (or sudo).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
. scripts/setup.sh
qob_ensure_packages

app_id=io.github.qobmenu.Qobmenu
build=build-package
step=""
fail() {
  echo "check-package: FAILED at \"$step\": $*" >&2
  exit 1
}
begin() {
  step=$1
  echo "check-package: $step"
}

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null 2>&1 || { echo "check-package: installing the package needs root or sudo" >&2; exit 1; }
  as_root=(sudo)
fi

begin "building the package"
version=$(sed -n 's/^project(qobmenu VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || fail "no version in CMakeLists.txt's project()"
arch=$(dpkg --print-architecture)
deb=$build/qobmenu_${version}_${arch}.deb
# Debian's hardening flags, as a Debian build of the package would use them.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S . -B "$build" -G Ninja $(qob_cmake_launcher) -DCMAKE_BUILD_TYPE=Release -DQOB_BUILD_TESTS=OFF \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null || fail "cmake could not configure $build"
rm -f "$build"/qobmenu_*.deb
nice -n 5 cmake --build "$build" -j "$(qob_jobs)" --target package >"$build/package.log" 2>&1 ||
  { tail -n 30 "$build/package.log" >&2; fail "cmake --build $build --target package (log: $build/package.log)"; }
[ -f "$deb" ] || fail "CPack wrote no $deb"
echo "  $deb"

begin "looking at the package's fields and files"
tree=$(mktemp -d)
installed_by_us=0
cleanup() {
  rm -rf "$tree"
  if [ "$installed_by_us" = 1 ]; then
    echo "check-package: removing the package after the failure" >&2
    "${as_root[@]}" dpkg -r qobmenu >/dev/null 2>&1 || true
  fi
}
trap cleanup EXIT
dpkg-deb -x "$deb" "$tree" || fail "dpkg-deb cannot unpack $deb"
depends=$(dpkg-deb -f "$deb" Depends)
case $depends in
  *libqt6widgets6*) ;;
  *) fail "Depends does not name the Qt libraries (dpkg-shlibdeps): \"$depends\"" ;;
esac
case $depends in
  *qt6-translations-l10n*) ;;
  *) fail "Depends does not name Qt's translations (qt6-translations-l10n): \"$depends\"" ;;
esac
[ "$(dpkg-deb -f "$deb" Section)" = utils ] || fail "Section is not utils"
expected=(
  usr/bin/qobmenu usr/bin/qobcat usr/bin/qobrtf
  usr/share/qobmenu/qobmenu.rtf usr/share/qobmenu/qobmenu.en.rtf
  usr/share/applications/$app_id.desktop
  usr/share/mime/packages/$app_id.xml
  usr/share/metainfo/$app_id.metainfo.xml
  usr/share/icons/hicolor/scalable/apps/$app_id.svg
  usr/share/man/man1/qobmenu.1.gz usr/share/man/man1/qobcat.1.gz usr/share/man/man1/qobrtf.1.gz
  usr/share/bash-completion/completions/qobcat usr/share/bash-completion/completions/qobmenu
  usr/share/doc/qobmenu/copyright usr/share/doc/qobmenu/changelog.gz
)
for size in 16 32 48 64 128 256; do expected+=("usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png"); done
for file in "${expected[@]}"; do
  [ -f "$tree/$file" ] || fail "the package lacks /$file"
done
for size in 16 32 48 64 128 256; do
  png=$tree/usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png
  file -b "$png" | grep -q "PNG image data, $size x $size" || fail "$png is not a $size pixel PNG: $(file -b "$png")"
done

begin "lintian"
# Every warning left must be listed in packaging/README.md with its reason; errors are never accepted.
allowed=$(sed -n 's/^- `\([a-z0-9-]*\)`.*/\1/p' packaging/README.md)
lintian_out=$(lintian --fail-on none "$deb" 2>&1) || fail "lintian did not run: $lintian_out"
[ -n "$lintian_out" ] && echo "$lintian_out" | sed 's/^/  /'
if echo "$lintian_out" | grep -q '^E: '; then fail "lintian reports errors (above)"; fi
while read -r tag; do
  [ -z "$tag" ] && continue
  grep -qx -- "$tag" <<<"$allowed" || fail "lintian warning $tag is not listed with its reason in packaging/README.md"
done < <(echo "$lintian_out" | sed -n 's/^W: [^:]*: \([a-z0-9-]*\).*/\1/p' | sort -u)

begin "desktop-file-validate"
desktop-file-validate "$tree/usr/share/applications/$app_id.desktop" || fail "the desktop entry is not valid (above)"

begin "appstreamcli validate"
appstreamcli validate --no-net "$tree/usr/share/metainfo/$app_id.metainfo.xml" ||
  fail "the AppStream metadata is not valid (above)"

begin "manuals render without warnings"
for page in qobmenu qobcat qobrtf; do
  gz=$tree/usr/share/man/man1/$page.1.gz
  warnings=$(zcat "$gz" | LC_ALL=C.UTF-8 groff -ww -k -man -Tutf8 -z 2>&1)
  [ -z "$warnings" ] || fail "groff -ww warns about $page(1): $warnings"
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings=w -E UTF-8 -l -Tutf8 -Z "$gz" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man -l warns about $page(1): $warnings"
done

begin "dpkg -i"
if dpkg-query -W -f='${Status}' qobmenu 2>/dev/null | grep -q 'install ok installed'; then
  echo "  (a qobmenu package is installed already: it is replaced, and removed at the end)"
fi
# Minimal Debian images leave out manuals and documents (path-exclude in dpkg.cfg.d); this check wants them.
"${as_root[@]}" dpkg --path-include='/usr/share/man/man1/qob*' --path-include='/usr/share/doc/qobmenu/*' \
  -i "$deb" || fail "dpkg -i $deb"
installed_by_us=1

begin "the programs on PATH"
[ "$(command -v qobmenu)" = /usr/bin/qobmenu ] || fail "qobmenu on PATH is $(command -v qobmenu || echo nothing)"
for program in qobmenu qobcat qobrtf; do
  got=$(env -u DISPLAY -u WAYLAND_DISPLAY "/usr/bin/$program" --version) || fail "$program --version exited $?"
  [ "$got" = "$program $version" ] || fail "$program --version printed \"$got\", not \"$program $version\""
done
help_text=$(qobrtf /usr/share/qobmenu/qobmenu.rtf) || fail "qobrtf cannot read the installed help document"
[ -n "$help_text" ] || fail "the installed help document is empty"

begin "the installed menu reads its help document from /usr/share/qobmenu"
# The menu loads its help when it starts; the files it opens show where it looked.
trace=$(mktemp)
# strace with -o blocks fatal signals, so the menu itself is ended: by its pid once the trace shows it, else by
# timeout (which signals the whole process group).
(cd sample-disc/MENU && QT_QPA_PLATFORM=offscreen exec timeout 30 strace -f -qq -e trace=openat -e signal=none \
  -o "$trace" /usr/bin/qobmenu >/dev/null 2>&1) &
runner=$!
for _ in $(seq 100); do
  grep -q 'qobmenu\.rtf' "$trace" 2>/dev/null && break
  kill -0 "$runner" 2>/dev/null || break
  sleep 0.2
done
menu_pid=$(awk 'NR == 1 { print $1 }' "$trace")
[ -n "$menu_pid" ] && { kill "$menu_pid" 2>/dev/null || true; }
wait "$runner" 2>/dev/null || true
opened=$(grep -o '"[^"]*qobmenu\.rtf", [^)]*) = [0-9-]*' "$trace" || true)
rm -f "$trace"
grep -q '^"/usr/share/qobmenu/qobmenu.rtf", O_RDONLY[^)]*) = [0-9]' <<<"$opened" ||
  fail "the menu did not open /usr/share/qobmenu/qobmenu.rtf; it opened: ${opened:-no help document}"

begin "man -w qobcat"
page=$(man -w qobcat) || fail "man -w qobcat finds no manual"
[ "$page" = /usr/share/man/man1/qobcat.1.gz ] || fail "man -w qobcat gives $page"
for other in qobmenu qobrtf; do man -w "$other" >/dev/null || fail "man -w $other finds no manual"; done

begin "man qobmenu names the menu's keys"
# Keys the menu's manual has left out before; it is read as a user reads it, through man.
keys_page=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -P cat qobmenu 2>/dev/null) || fail "man qobmenu shows no manual"
for key in F1 F2 F3 F4; do
  grep -qw "$key" <<<"$keys_page" || fail "man qobmenu does not name the key $key"
done

begin "the desktop database opens disc images with the menu"
grep -q "^application/x-cd-image=.*$app_id.desktop" /usr/share/applications/mimeinfo.cache 2>/dev/null ||
  fail "/usr/share/applications/mimeinfo.cache does not list $app_id.desktop for application/x-cd-image" \
    "(desktop-file-utils' dpkg trigger should have run update-desktop-database)"
# As a user without choices of their own and outside any desktop session: xdg-mime's generic rules.
home=$(mktemp -d)
default=$(env -i PATH="$PATH" HOME="$home" xdg-mime query default application/x-cd-image) || true
rm -rf "$home"
if [ "$default" != "$app_id.desktop" ]; then
  [ -n "$default" ] || fail "xdg-mime query default application/x-cd-image gives nothing"
  # Another program on this machine claims disc images too and comes first; the menu is still offered.
  echo "  xdg-mime names $default first; $app_id.desktop is listed too"
fi
for type in application/x-iso9660-image application/x-cue application/x-mame-chd application/x-nrg \
  application/x-clonecd-control application/x-alcohol-mds; do
  grep -q "^$type=.*$app_id.desktop" /usr/share/applications/mimeinfo.cache ||
    fail "the desktop database does not list $app_id.desktop for $type"
done

begin "the MIME database knows the burner programs' images"
# shared-mime-info's dpkg trigger runs update-mime-database over the package's file.
images=$(mktemp -d)
printf '[CloneCD]\r\nVersion=3\r\n' >"$images/disc.ccd"
printf 'MEDIA DESCRIPTOR' >"$images/disc.mds"
: >"$images/disc.nrg"
for pair in disc.nrg=application/x-nrg disc.ccd=application/x-clonecd-control disc.mds=application/x-alcohol-mds; do
  got=$(env -i PATH="$PATH" HOME="$images" XDG_DATA_DIRS=/usr/share xdg-mime query filetype "$images/${pair%%=*}") || true
  [ "$got" = "${pair#*=}" ] || { rm -rf "$images"; fail "xdg-mime gives \"$got\" for ${pair%%=*}, not ${pair#*=}"; }
done
rm -rf "$images"

begin "bash completion"
completion_dir=$(mktemp -d)
mkdir "$completion_dir/folder"
touch "$completion_dir/disc.iso" "$completion_dir/DISC2.CUE" "$completion_dir/disc3.nrg" "$completion_dir/notes.txt"
complete_words() {  # completes the last of the given words, as bash would at the end of the line
  (cd "$completion_dir" && bash --norc --noprofile -c '
    . /usr/share/bash-completion/bash_completion
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
    _completion_loader "$1"
    $(complete -p "$1" | sed "s/.*-F \([^ ]*\) .*/\1/") "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
    printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "' _ "$@")
}
expect_completion() {
  local want=$1
  shift
  local got
  got=$(complete_words "$@")
  [ "$got" = "$want" ] || fail "completing \"$*\" gives \"$got\", not \"$want\""
}
expect_completion "list " qobcat li
expect_completion "win95,linux " qobcat list --systems win95,li
expect_completion "--category " qobcat list --ca
expect_completion "DISC2.CUE disc.iso disc3.nrg folder " qobcat --disc ""
expect_completion "install " qobcat --disc disc.iso -v ins
expect_completion "shelf show " qobcat sh
expect_completion "search " qobcat shelf se
expect_completion "DISC2.CUE disc.iso disc3.nrg folder " qobmenu ""
expect_completion "--help " qobmenu --h
rm -rf "$completion_dir"

begin "dpkg -r"
"${as_root[@]}" dpkg -r qobmenu >/dev/null || fail "dpkg -r qobmenu"
installed_by_us=0
[ ! -e /usr/bin/qobmenu ] || fail "/usr/bin/qobmenu is still there after dpkg -r"
if grep -q "$app_id.desktop" /usr/share/applications/mimeinfo.cache 2>/dev/null; then
  fail "the desktop database still lists $app_id.desktop after dpkg -r"
fi
echo "check-package: the package $deb passed"
