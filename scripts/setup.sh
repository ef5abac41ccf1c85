#!/usr/bin/env bash
# Installs what the build and the tests need, once: Debian packages through
# apt-get and the web packages through npm ci. A second run does nothing.
# With --fuzz it also installs what `make fuzz` needs.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-webengine-dev qt6-webchannel-dev libgl-dev
  libsodium-dev nlohmann-json3-dev libbrotli-dev libgtest-dev libcurl4-openssl-dev libssl-dev libpugixml-dev libleveldb-dev
  xvfb xauth x11-apps xdg-utils imagemagick fonts-noto-cjk fonts-noto-color-emoji xclip xdotool openssl minisign
  chromium
  nodejs npm
)

# `make fuzz` alone needs clang and its libFuzzer runtime.
if [[ ${1:-} == --fuzz ]]; then
  packages+=(clang libclang-rt-14-dev)
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    # A newer Node.js from elsewhere satisfies the two node packages.
    if [[ "$package" == nodejs || "$package" == npm ]] && command -v "${package/nodejs/node}" >/dev/null; then
      continue
    fi
    missing+=("$package")
  fi
done

if ((${#missing[@]})); then
  echo "Installing Debian packages: ${missing[*]}"
  sudo=()
  [[ $(id -u) -ne 0 ]] && sudo=(sudo)
  "${sudo[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

node_major=$(node -p 'process.versions.node.split(".")[0]' 2>/dev/null || echo 0)
node_minor=$(node -p 'process.versions.node.split(".")[1]' 2>/dev/null || echo 0)
if (( node_major < 20 || (node_major == 20 && node_minor < 19) )); then
  echo "Zarel needs Node.js 20.19 or newer; this machine has $(node --version 2>/dev/null || echo none)." >&2
  exit 1
fi

stamp=node_modules/.zarel-lock-sha256
wanted=$(sha256sum package-lock.json | cut -d' ' -f1)
if [[ ! -f $stamp || $(cat "$stamp") != "$wanted" ]]; then
  echo "Installing web packages (npm ci)"
  npm ci --no-audit --no-fund
  echo "$wanted" > "$stamp"
fi
