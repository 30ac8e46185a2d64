#!/usr/bin/env bash
# Installs every Debian package the build, tests and benchmarks need. Idempotent, no prompts.
set -euo pipefail

packages=(
    juce-modules-source juce-modules-source-data juce-tools
    libasound2-dev libfreetype-dev libfontconfig1-dev libcurl4-openssl-dev libgl-dev
    libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev libxrender-dev libxcomposite-dev
    libpng-dev libjpeg-dev zlib1g-dev pkg-config libfftw3-dev
    cmake ninja-build g++ ccache
    libgtest-dev libgmock-dev libbenchmark-dev libzita-convolver-dev
    liblilv-dev lv2-dev setbfree foo-yc20
    xvfb xauth xdotool libxtst-dev valgrind
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
