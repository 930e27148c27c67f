#!/usr/bin/env bash
# Installs every Debian 12 package that the build, the tests and the application need.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config git clang-format
  # build speed: the compiler cache and a fast linker
  ccache mold
  # core libraries
  libsqlite3-dev sqlite3 libfmt-dev nlohmann-json3-dev libicu-dev libssl-dev
  libhowardhinnant-date-dev libasio-dev libcurl4-openssl-dev libcpp-httplib-dev
  libcrypt-dev uuid-dev libbrotli-dev brotli tzdata
  # receipts: shaping, bidi, rasteriser, QR, fonts; PNG for the rendering tests
  libharfbuzz-dev libfribidi-dev libfreetype-dev libqrencode-dev fonts-noto-core libpng-dev
  # the emoji of the page's texts (gifts, notes), drawn by the window and the test browser
  fonts-noto-color-emoji
  # platform: window, vault, printing
  libgtk-3-dev libwebkit2gtk-4.1-dev libsecret-1-dev libcups2-dev
  # the desktop handler that opens the backup folder and the Google sign-in page
  xdg-utils
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # test services
  cups cups-client cups-bsd gnome-keyring dbus dbus-x11 xvfb xauth chromium
  # an independent reader of the printed Arabic
  tesseract-ocr tesseract-ocr-ara
)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

# One dpkg-query for the whole list; a package it does not know prints no line.
installed=$(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null |
  awk '$2 == "install" && $3 == "ok" && $4 == "installed" { print $1 }' || true)
declare -A have=()
while read -r p; do if [ -n "$p" ]; then have[$p]=1; fi; done <<<"$installed"
missing=()
for p in "${packages[@]}"; do
  if [ -z "${have[$p]:-}" ]; then missing+=("$p"); fi
done

# The front end builds with Node.js and npm; a machine may already carry a newer Node.js
# (with its own npm) than Debian's, which must not be replaced.
if ! command -v npm >/dev/null 2>&1; then
  missing+=(nodejs npm)
fi

if [ "${#missing[@]}" -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update
  "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
else
  echo "All packages are installed."
fi

# Vite needs Node.js 20 or newer; Debian 12's own nodejs is 18. Say so plainly rather than let
# the front-end build fail later with a less telling error.
node_major=$(node -p 'process.versions.node.split(".")[0]' 2>/dev/null || echo 0)
if [ "$node_major" -lt 20 ]; then
  echo "Node.js 20 or newer is required to build the front end (found: $(node --version 2>/dev/null || echo none))." >&2
  exit 1
fi
