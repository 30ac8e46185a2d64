#pragma once

// A test entry of the CLAP test module, never of the product: it starts the preset library's background jobs inside
// the module as the preset browser does, then destroys the library as a closing window does, so a host test can unload
// the module while those jobs still run. The host finds it with dlsym and calls it on its main thread (the module's
// message thread) while an instance lives, so JUCE is up.
extern "C"
{
    struct Kav41TestPresetJobs
    {
        // An editable root of bank folders. Its bank "Deleted" is deleted and its bank "Replaced" replaced by an
        // import.
        const char* presetRoot;

        // Deletes the bank "Deleted". Each removal step first reads a byte from removalHoldFd when it is not negative
        // (held until the host writes or closes the other end), then sleeps removalStepMs.
        bool deleteBank;
        int removalStepMs;
        int removalHoldFd;

        // Imports an archive of one bank named "Replaced", replacing that bank. The removal of the replaced bank starts
        // before the entry returns and lasts importRemovalMs unless the module asks its threads to stop.
        bool importReplacingBank;
        int importRemovalMs;

        // Scans the root when not negative: every preset's metadata read first reads a byte from scanReadFd, and the
        // entry returns once the scan is held there.
        int scanReadFd;
    };

    // Empty when every job asked for is under way, else what failed. The text lives until the next call.
    const char* kav41TestStartPresetJobs(const Kav41TestPresetJobs* jobs);
    using Kav41TestStartPresetJobsFunction = decltype(&kav41TestStartPresetJobs);
}
