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
  # the roots HTTPS is checked against (Google Drive, the npm registry); a minimal Debian 12
  # lacks them and the packages above only recommend them
  ca-certificates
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
  # the page in the window's own engine, driven over WebDriver (its MiniBrowser comes with the
  # engine's library above); fonts-noto-core gives that engine its Arabic face
  webkit2gtk-driver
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

# Vite needs Node.js 20 or newer; Debian 12's own nodejs is 18. Then a Node.js 20 goes beside
# it, from the npm registry's build of Node.js (the registry the front end's packages come from),
# checked against the digest pinned here before anything of it is unpacked.
node_version=20.20.2
declare -A node_sha512=(
  [x64]=3de1d033cc007661ed640d66068732819c6ce4b8945adb097b3413901774898f7cecaa46ac3d4edad544c9dbcc662b9771e45a9f1b7bae34e70c407038fba3a1
  [arm64]=2c25c99cd4c58b21ae601c36819488e4e04531b92300fb7cb2a0ff34aad6a04d90983812b9b4ea16783a19a349f4427c1e9c413067165a96db72ce15a3e0a71a
)
node_prefix=${TALVIK_NODE_PREFIX:-/usr/local}
node_major() { node -p 'process.versions.node.split(".")[0]' 2>/dev/null || echo 0; }

if [ "$(node_major)" -lt 20 ]; then
  case "$(uname -m)" in
    x86_64) node_arch=x64 ;;
    aarch64) node_arch=arm64 ;;
    *) node_arch="" ;;
  esac
  if [ -n "$node_arch" ]; then
    echo "Installing Node.js $node_version into $node_prefix (found: $(node --version 2>/dev/null || echo none))"
    node_work=$(mktemp -d)
    trap 'rm -rf "$node_work"' EXIT
    (cd "$node_work" && npm pack --silent "node-linux-$node_arch@$node_version" >/dev/null)
    node_tarball="$node_work/node-linux-$node_arch-$node_version.tgz"
    if [ "$(sha512sum "$node_tarball" | cut -d' ' -f1)" != "${node_sha512[$node_arch]}" ]; then
      echo "The downloaded Node.js $node_version does not match its pinned digest; nothing was installed." >&2
      exit 1
    fi
    node_home="$node_prefix/lib/talvik-node-$node_version"
    "${sudo_cmd[@]}" mkdir -p "$node_home" "$node_prefix/bin"
    "${sudo_cmd[@]}" tar -xzf "$node_tarball" -C "$node_home" --strip-components=1 \
      package/bin/node package/LICENSE
    "${sudo_cmd[@]}" ln -sfn "$node_home/bin/node" "$node_prefix/bin/node"
    hash -r
  fi
fi

# Said plainly rather than let the front-end build fail later with a less telling error.
if [ "$(node_major)" -lt 20 ]; then
  echo "Node.js 20 or newer is required to build the front end (found: $(node --version 2>/dev/null || echo none)$([ -x "$node_prefix/bin/node" ] && echo "; $node_prefix/bin must come first on PATH"))." >&2
  exit 1
fi
