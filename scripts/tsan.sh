#!/usr/bin/env bash
# ThreadSanitizer build (in ./build-tsan, or $KAV41_TSAN_BUILD_DIR) of the tests whose code crosses threads: the
# lock-free job hand-over, the convolver's tail thread, the convolution engine's preparation thread, the FFT planner
# shared by both and the module entries, the GUI image cache's re-render thread, the notifications fetcher's thread,
# the module threads' join and the module's counted entries and exits, the standalone MIDI channel filter, the CLAP
# modules' state calls while an audio thread processes, the preset scanner's thread, the preset import's threads and
# the preset deletion's threads. Fails on the first race.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${KAV41_TSAN_BUILD_DIR:-build-tsan}"
export CCACHE_BASEDIR="$PWD/.."
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKAV41_TSAN=ON >/dev/null
cmake --build "$build_dir" --target kav41_tests_dsp kav41_tests_convolution kav41_tests_widgets kav41_tests_notifications \
    kav41_tests_processor kav41_tests_presets kav41_clap_host

# A race stops the run and fails the script.
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 suppressions=$PWD/scripts/tsan.supp"
export KAV41_SOURCE_DIR="$PWD"
export KAV41_CLAP_MODULE="$PWD/$build_dir/KAV41_artefacts/CLAP/KAV-41.clap"
export KAV41_CLAP_TEST_MODULE="$PWD/$build_dir/clap_test_module/kav41_clap_test_module.clap"

run() { echo "== $*"; "$@" --gtest_brief=1; }
run "$build_dir/kav41_tests_dsp" --gtest_filter='LockFreeJobHandOver.*'
# The planner's memory test reads the allocator's figures, which ThreadSanitizer's own allocator does not keep.
run "$build_dir/kav41_tests_convolution" --gtest_filter='Convolver.*:ConvolverEngine.*:FftPlanner.PlansComeAndGo*'
# The cache's passes cross threads; its pixel-law tests do not, and are slow under TSan.
run "$build_dir/kav41_tests_widgets" --gtest_filter='SharedDataPassTest.RequestWithCallbackRunsOnTheGraphicUpdateThread:SharedDataPassTest.ReadersAlwaysSeeWholeImagesOfOnePass:SharedDataTest.DestroyingTheCacheDuringAPassDropsItsCallbacks:SharedDataTest.ConcurrentFirstReadsDecodeOnceAndSeeWholeImages'
# The end-of-process cases are death tests (a second copy of the program), left to the optimised run, as is the FFT
# state's release, which reads the allocator's figures.
run "$build_dir/kav41_tests_processor" --gtest_filter='KV41ProcessorEngineUpdate.ChannelChosenWhileFiltering:ModuleThreads.*:ModuleLife.*:-ModuleThreads.TheEndOfTheProcess*:ModuleLife.OnlyTheLastExitGivesBackTheFftState'
run "$build_dir/kav41_tests_notifications" --gtest_filter='NotificationsFetcher.*:ProcessorNotifications.*'
run "$build_dir/kav41_tests_presets" --gtest_filter='PresetScanner.*:PresetScanSafety.*:PresetImport.*:PresetRowTargets.ADeleteIsAllOrNothing:PresetFileOperations.*:PresetArchive.RefusedAndFailedImportsChangeNothing:PresetAfterTheQuestion.*:PresetSetAside.*:PresetWaiting.*:PresetLaunchFailure.*:PresetNestedOperations.*:PresetFolderSteps.*'
# The allocation probe's own control check needs the hooks this build leaves out.
run "$build_dir/tests/clap/kav41_clap_host" --gtest_filter='ClapModule.*:ClapAdapter.*:-ClapAdapter.ProcessNeitherAllocatesNorLocks'
# Preset jobs of the test module that outlive their library, JUCE and the module's exit.
run "$build_dir/tests/clap/kav41_clap_host" \
    --gtest_filter='ClapModuleUnload.ADeleteReleasedAfterJuceWentEndsWithoutIt:ClapModuleUnload.PresetJobsRunningAtUnloadEndBeforeTheCodeGoes'
