#!/usr/bin/env bash
# Builds the VST3 and CLAP modules and the standalone app, installs the modules to ~/.vst3 and ~/.clap and starts the
# standalone app.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/configure.sh
build_dir="${KAV41_BUILD_DIR:-build}"
export CCACHE_BASEDIR="$PWD/.."
cmake --build "$build_dir" --target KAV41_VST3 KAV41_CLAP KAV41_Standalone

artefacts="$build_dir/KAV41_artefacts/Release"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/KAV-41.vst3"
cp -R "$artefacts/VST3/KAV-41.vst3" "$HOME/.vst3/"
echo "Installed $HOME/.vst3/KAV-41.vst3"

mkdir -p "$HOME/.clap"
cp "$build_dir/KAV41_artefacts/CLAP/KAV-41.clap" "$HOME/.clap/"
echo "Installed $HOME/.clap/KAV-41.clap"

# The standalone app needs an X display; without one it runs on a virtual one.
if [ -n "${DISPLAY:-}" ]; then
    exec "$artefacts/Standalone/KAV-41"
else
    exec xvfb-run -a -s "-screen 0 1400x900x24" "$artefacts/Standalone/KAV-41"
fi
