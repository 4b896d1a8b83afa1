#!/usr/bin/env bash
# The one list of Debian packages Lumora needs to build, test and run.
# Sourced by run.sh and test.sh; run directly it installs what is missing.
# As root, missing packages are installed with apt-get; otherwise the script
# prints the exact command to run and fails.

LUMORA_PACKAGES=(
  # build
  cmake ninja-build g++ pkg-config clang-format
  # desktop shell and 3D view (qt6-base-dev brings Qt PrintSupport; libx11-dev
  # answers the status bar's CAP/NUM/SCRL)
  qt6-base-dev libqt6opengl6-dev libx11-dev
  libgl-dev libgl1-mesa-dev libglu1-mesa-dev libgl1-mesa-dri
  # PLY and OBJ meshes for the model import and the batch commands
  libassimp-dev
  # image codecs
  libjpeg62-turbo-dev libpng-dev zlib1g-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth
  # off-screen OpenGL without a window system (drawing tests, the renderer's benchmark peers)
  libegl-dev
  # test oracles and benchmark references only (the product never links them)
  libgif-dev
  # benchmark peers only: OpenBLAS's dgesvd (numerics_bench links it directly),
  # OpenCV's fillPoly (project_bench) and Sobel gradient (photo_bench)
  libopenblas-dev libopencv-imgproc-dev
  # installing and packaging: the icons are drawn to SVG at build time (Qt SVG);
  # the install test validates the desktop entry, the file type and the manual page;
  # CPack finds the package's runtime dependencies with dpkg-shlibdeps
  qt6-svg-dev desktop-file-utils shared-mime-info man-db dpkg-dev file
  # a decimal-comma locale (de_DE.UTF-8) without generating one: the text files
  # are tested under it
  locales-all
  # fuzz targets: clang 14 with libFuzzer and its sanitizers (the runtime package);
  # python3 reads the ThreadSanitizer logs of the view tests
  clang-14 libclang-rt-14-dev python3
)

lumora_missing_packages() {
  local missing=()
  local p
  for p in "${LUMORA_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  echo "${missing[@]}"
}

lumora_install_deps() {
  local missing
  missing=$(lumora_missing_packages)
  [ -z "$missing" ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing missing Debian packages: $missing"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq || return 1
    # shellcheck disable=SC2086
    apt-get install -y -qq --no-install-recommends $missing || return 1
  else
    echo "Lumora needs these Debian packages, which are not installed:" >&2
    echo "  sudo apt-get install -y $missing" >&2
    return 1
  fi
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  lumora_install_deps
fi
