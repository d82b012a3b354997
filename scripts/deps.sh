# Sourced by scripts/run and scripts/test: installs the Debian packages the
# build needs, only those that are missing.
quarnel_packages=(
  build-essential cmake ninja-build pkg-config ccache
  libsqlite3-dev sqlite3 libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev libqt6sql6-sqlite libgl-dev libzip-dev libsodium-dev libexpat1-dev
  xvfb xauth fonts-dejavu-core xdotool imagemagick
  liblua5.4-dev
  poppler-utils
  libpq-dev libssl-dev postgresql
)

quarnel_install_deps() {
  local missing=()
  for p in "${quarnel_packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Added by scripts/fuzz and scripts/test (its fuzzing smoke run): clang 14 with
# libFuzzer, and python3 for the seeds.
quarnel_fuzz_packages=(clang-14 libclang-rt-14-dev python3)
