#!/usr/bin/env bash
# Installs every build, test and run dependency from Debian 12's archive.
# Run as root; safe to run again.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
packages=(
  build-essential cmake pkg-config git clang-format clang-tidy
  qtbase5-dev qtbase5-dev-tools qttools5-dev qttools5-dev-tools qttranslations5-l10n
  libqt5svg5-dev
  libudev-dev
  libhpdf-dev libcjson-dev
  libturbojpeg0-dev libjpeg62-turbo-dev
  libopencv-core-dev libopencv-imgproc-dev
  libqpdf-dev libpoppler-cpp-dev libzip-dev libxml2-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  umockdev libumockdev-dev libglib2.0-dev
  xvfb xauth x11-utils xdotool libx11-dev imagemagick file poppler-utils qpdf img2pdf
  fonts-noto-cjk
  shellcheck clang libclang-rt-14-dev
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi
