#pragma once

// The module's life as its hosts see it: each host's entry (CLAP's init, VST3's ModuleEntry, the standalone
// application's start) and the matching exit. A host and a wrapper in one process may both enter, so entries are
// counted and the module is whole from the first entry to the last exit: its FFT state (FftPlanner's module hold) and
// its background threads (ModuleThreads.h) go only then.
namespace orvane::moduleLife
{
// The first entry takes the module's FFT hold.
void enter();

// The last exit asks every module thread to stop and joins them, waiting at most kModuleExitWaitMs, then releases the
// FFT hold; earlier exits leave both alone. An exit without an entry does nothing.
void leave();
} // namespace orvane::moduleLife
