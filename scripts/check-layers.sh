#!/usr/bin/env bash
# Fails when a file of the audio layers includes what its layer may not use. The layers use only JUCE's core,
# audio-basics and dsp modules (juce_dsp brings juce_audio_formats, which the convolution engine reads files with),
# system headers (C++, C, POSIX, Linux, the compiler's intrinsics, FFTW), and their own layer or the ones below it:
# dsp <- convolution <- engine. Exceptions, each required by the class's bases or members:
#   convolution/ConvolverEngine.h: juce_events (it is a juce::Timer and a juce::ChangeBroadcaster);
#   the two fade thumbnail components: juce_gui_basics and juce_audio_utils (juce::Component, juce::AudioThumbnail),
#   and nothing else in the layers may include them.
# Usage: check-layers.sh [source root]
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

coreModules="juce_core|juce_audio_basics|juce_audio_formats|juce_dsp"
thumbnails="convolution/(Internal)?FadeAudioThumbnailComponent"
failures=0

for layer in dsp convolution engine; do
    case $layer in
        dsp) below="dsp" ;;
        convolution) below="dsp|convolution" ;;
        engine) below="dsp|convolution|engine" ;;
    esac

    while IFS= read -r file; do
        modules=$coreModules
        ownLayers=$below
        if [[ $file =~ ^convolution/ConvolverEngine\.h$ ]]; then
            modules="$modules|juce_events"
        elif [[ $file =~ ^$thumbnails\.(h|cpp)$ ]]; then
            modules="$modules|juce_gui_basics|juce_audio_utils"
        fi

        while IFS=: read -r line include; do
            [[ $include =~ include[[:space:]]*([<\"][^>\"]*[>\"]) ]]
            target=${BASH_REMATCH[1]}
            allowed=false
            if [[ $target =~ ^\<($modules)/($modules)\.h\>$ && ${BASH_REMATCH[1]} == "${BASH_REMATCH[2]}" ]]; then
                allowed=true # a JUCE module's own header
            elif [[ $target =~ ^\<((sys|linux)/)?[a-z0-9_]+(\.h)?\>$ && ! $target =~ ^\<juce ]]; then
                allowed=true # a system header
            elif [[ $target =~ ^\"($ownLayers)/[A-Za-z0-9_]+\.h\"$ ]]; then
                allowed=true
                if [[ $target =~ ^\"$thumbnails\.h\"$ && ! $file =~ ^$thumbnails\. ]]; then
                    allowed=false # GUI components stay out of the audio code
                fi
            fi

            if ! $allowed; then
                echo "$file:$line: $layer/ may not include $target" >&2
                failures=$((failures + 1))
            fi
        done < <(grep -nE '^[[:space:]]*#[[:space:]]*include' "$file" || true)
    done < <(find "$layer" -type f \( -name '*.h' -o -name '*.cpp' \) | sort)
done

if ((failures > 0)); then
    echo "check-layers: $failures include(s) break the layering" >&2
    exit 1
fi
echo "check-layers: dsp/, convolution/ and engine/ include only what their layers may use"
