#pragma once

#include "presets/PresetLibrary.h"
#include "support/MessagePump.h"
#include "support/PresetDialogs.h"
#include "support/PresetTrees.h"
#include "support/TempDataHome.h"

#include <JuceHeader.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace presettest
{
// A library under a temporary XDG_DATA_HOME, with helpers to lay out presets and to run a scan to its end.
class LibraryFixture
{
public:
    LibraryFixture();

    // Writes a small preset (state element plus optional metadata) at a path below the presets folder.
    juce::File writePreset(const juce::String& relativePath, int rating = 0, const juce::String& tags = {},
                           const juce::String& author = {});
    juce::File presetsFolder() const { return presets; }

    // Rescans and runs the message loop until the scan has been merged to its end.
    static void scan(orvane::PresetLibrary& library);
    // Runs the message loop until the condition holds (at most a few seconds); false when it never did.
    static bool pumpUntil(const std::function<bool()>& condition, int timeoutMs = 10000);

    kav41test::TempDataHome home;
    juce::File presets;
};

using kav41test::dispatchPendingMessages;

// What a library's scans did in their metadata reads. The scans hold it too, so it outlives the library.
struct ScanProbe
{
    std::atomic<int> reads{0};
    // While set, reads wait: until it is cleared, or also until their scan is asked to stop unless heldThroughStop
    // (a read held by a hung file system ignores the request).
    std::atomic<bool> held{false};
    std::atomic<bool> heldThroughStop{false};
    std::atomic<bool> readOnMessageThread{false};
    std::atomic<int> readsUnderway{0};

    juce::String threadName() const;
    void noteThreadName(const juce::String& name);

private:
    mutable std::mutex lock;
    juce::String name;
};

// Installs a metadata reader that reports to the probe it returns.
std::shared_ptr<ScanProbe> attachScanProbe(orvane::PresetLibrary& library);

using kav41test::snapshotTree;

// What a library's lists show, one line per bank row, category row, folder record and preset with the file or folder
// each stands for; equal for two libraries that show the same.
juce::StringArray describeLists(const orvane::PresetLibrary& library);

// describeLists of a new library over the same roots, with the same selection, after a complete scan of the disk.
juce::StringArray describeFreshScan(const orvane::PresetLibrary& library);

// Items below a folder whose names begin with the library's temporary prefix, by relative path.
juce::StringArray findTemporaries(const juce::File& folder);

// How rewriteInTheSameSecond writes a file.
enum class SameSecondRewrite
{
    inPlace,       // into its own inode, the time set back to its second with other nanoseconds
    throughRename, // a new file renamed over it, with its time to the nanosecond
    timesRestored  // into its own inode, its time then set back to the nanosecond, as tools that keep times do
};

// Rewrites file with text replaced by replacement (of the same length), keeping its size and the whole second of its
// modification time, as a quick edit by another program may: then only its inode, its time's nanoseconds or (times
// restored) its change time tell the new version from the old. True when it was written so.
bool rewriteInTheSameSecond(const juce::File& file, const juce::String& text, const juce::String& replacement,
                            SameSecondRewrite how);

// A hand-made zip archive of stored entries, so tests can write names, links and sizes that JUCE's builder would not.
struct ZipEntrySpec
{
    juce::String name;
    juce::String contents;
    bool symbolicLink = false;
    juce::int64 declaredSize = -1; // the uncompressed size the directory claims; -1 for the real size
};
void writeZip(const juce::File& archive, const std::vector<ZipEntrySpec>& entries);

// The entry names of an archive, in order.
juce::StringArray zipEntryNames(const juce::File& archive);

// Exclusive flocks on existing files and folders, held by a child process, as another instance's running operation
// holds its claims. The child only opens, locks and waits on a pipe (all it does after the fork is async-signal-safe);
// end() kills it, which drops its locks as a crash would, and so does the destructor.
class ClaimsInAnotherProcess
{
public:
    explicit ClaimsInAnotherProcess(const juce::Array<juce::File>& items);
    ~ClaimsInAnotherProcess();

    // True once the child holds every lock.
    bool isHolding() const { return holding; }
    void end();

private:
    int child = -1;
    int holdWriteEnd = -1;
    bool holding = false;
    JUCE_DECLARE_NON_COPYABLE(ClaimsInAnotherProcess)
};
} // namespace presettest
