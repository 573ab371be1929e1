# Sourced by ./run and ./test: installs what this machine lacks of the project's Debian packages.
QOB_PACKAGES=(
  cmake ninja-build g++ pkg-config ccache
  qt6-base-dev qt6-svg-dev libqt6svg6 libgl-dev libxkbcommon-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev clang-format
  xvfb xauth imagemagick openbox x11-utils libxcb1-dev
  fonts-dejavu-core
  zip unzip libarchive-dev xorriso libssl-dev zlib1g-dev libxml2-utils
  dosbox wine64 g++-mingw-w64-x86-64
  time python3 xdotool
  dpkg-dev lintian desktop-file-utils appstream xdg-utils librsvg2-bin groff man-db bash-completion file strace
  # Other archive kinds: extractors the installer calls, and makers and checkers of test archives.
  arj nomarch lhasa p7zip-full gcab
  # Other image forms: the codecs of CHD and the makers and checkers of test images.
  liblzma-dev libflac-dev mame-tools iat ccd2iso shared-mime-info
  # The shelf's index.
  libsqlite3-dev sqlite3
  # Screen readers (the accessibility bus) and translations.
  at-spi2-core dbus python3-pyatspi qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools qt6-translations-l10n
)

qob_missing_packages() {
  local pkg missing=()
  for pkg in "${QOB_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done
  echo "${missing[@]}"
}

qob_ensure_packages() {
  local missing
  missing=$(qob_missing_packages)
  [ -z "$missing" ] && return 0
  echo "Installing: $missing"
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then
      sudo=(sudo)
    else
      echo "error: these Debian packages are missing and neither root nor sudo is available:" >&2
      echo "  $missing" >&2
      echo "install them with: apt-get install $missing" >&2
      return 1
    fi
  fi
  export DEBIAN_FRONTEND=noninteractive
  if ! "${sudo[@]}" apt-get install -y -qq $missing </dev/null; then
    "${sudo[@]}" apt-get update -qq </dev/null || true
    if ! "${sudo[@]}" apt-get install -y -qq $missing </dev/null; then
      echo "error: could not install: $missing" >&2
      return 1
    fi
  fi
}

qob_jobs() { nproc 2>/dev/null || echo 2; }

# Rebuilds of an unchanged file come from ccache when it is there. Paths are hashed relative to the checkout (every
# build folder lies inside it), so every clone of the project on this machine shares one cache wherever it lies.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
export CCACHE_NOHASHDIR=true
qob_cmake_launcher() {
  command -v ccache >/dev/null 2>&1 && echo "-DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
  return 0
}
