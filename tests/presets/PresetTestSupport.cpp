/*
 * Test helpers for the preset library, built on JUCE and raw POSIX calls. A scan probe replaces
 * the library's metadata reader, counting reads, noting the reading thread and blocking while
 * held, so tests can stop a scan mid-read. The fixture writes small preset XML files and runs
 * scans to their end through the message loop, and describeLists flattens a library's lists into
 * comparable lines, also for a fresh library over the same roots. The remaining helpers make
 * on-disk situations JUCE alone would not: a same-length rewrite that keeps the modification
 * second, a hand-built stored zip, and a forked child holding exclusive flocks.
 */
#include "PresetTestSupport.h"

#include <algorithm>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace presettest
{
juce::String ScanProbe::threadName() const
{
    const std::lock_guard<std::mutex> scoped(lock);
    return name;
}

void ScanProbe::noteThreadName(const juce::String& threadName)
{
    const std::lock_guard<std::mutex> scoped(lock);
    name = threadName;
}

std::shared_ptr<ScanProbe> attachScanProbe(orvane::PresetLibrary& library)
{
    auto probe = std::make_shared<ScanProbe>();
    // The reader captures the shared pointer, so the probe stays alive as long as any scan still
    // holds this reader, even after the library is gone.
    library.readMetadataForScan = [probe](const juce::File& preset)
    {
        ++probe->reads;
        ++probe->readsUnderway;
        // Only ever set, never cleared: one read on the message thread marks the probe for good.
        if (juce::MessageManager::existsAndIsCurrentThread())
            probe->readOnMessageThread = true;

        // Zero-filled, so the name stays terminated even if the call fails.
        char threadName[32] = {};
        pthread_getname_np(pthread_self(), threadName, sizeof(threadName));
        probe->noteThreadName(threadName);

        // Polls every millisecond while held; unless heldThroughStop is set, a stop request for
        // the current scan also ends the wait.
        while (probe->held && (probe->heldThroughStop || !orvane::PresetScanJob::currentScanShouldStop()))
            juce::Thread::sleep(1);

        const auto metadata = readPresetMetadata(preset);
        // Decremented only after the real read, so readsUnderway == 1 means a read is inside the
        // wait above or just leaving it.
        --probe->readsUnderway;
        return metadata;
    };
    return probe;
}

LibraryFixture::LibraryFixture()
    : presets(orvane::GlobalSettings().getPresetsFolder())
{
}

juce::File LibraryFixture::writePreset(const juce::String& relativePath, int rating, const juce::String& tags,
                                       const juce::String& author)
{
    const auto file = presets.getChildFile(relativePath);
    file.getParentDirectory().createDirectory();

    juce::XmlElement state("KAV-41_SETTINGS");
    // The volume varies with the path's hash so presets differ in content: hashCode spans about
    // ±2.1e9, giving 0.25 ± 0.21.
    state.setAttribute("Volume", 0.25 + 0.001 * relativePath.hashCode() / 1.0e7);
    state.setAttribute("Source", relativePath);

    // With rating 0 and empty tags and author no metadata element is written at all.
    if (rating != 0 || tags.isNotEmpty() || author.isNotEmpty())
    {
        auto* metadata = state.createNewChildElement("PresetMetadata");
        metadata->setAttribute("rating", rating);
        metadata->setAttribute("tags", tags);
        metadata->setAttribute("author", author);
    }

    state.writeTo(file);
    return file;
}

bool LibraryFixture::pumpUntil(const std::function<bool()>& condition, int timeoutMs)
{
    return kav41test::pumpUntil(condition, timeoutMs);
}

void LibraryFixture::scan(orvane::PresetLibrary& library)
{
    library.rescanPresets();
    // Uses pumpUntil's 10000 ms default and ignores its result, so after a scan that never
    // completes this returns with isScanReady still false.
    pumpUntil([&] { return library.isScanReady; });
}

juce::StringArray describeLists(const orvane::PresetLibrary& library)
{
    juce::StringArray lines;
    const auto describeRow = [](const juce::String& kind, const PresetListRow& row) {
        return kind + "|" + row.name + "|" + juce::String(row.count) + "|" + row.bank + "|" +
               row.folder.getFullPathName();
    };

    for (const auto& row : library.bankList)
        lines.add(describeRow("bank", row));
    for (const auto& row : library.categoryList)
        lines.add(describeRow("category", row));
    for (const auto& folder : library.presetFolders)
        lines.add("folder|" + folder.folder.getFullPathName() + "|" + folder.bank + "|" + folder.category);

    juce::StringArray presets;
    for (const auto& entry : library.presets)
        presets.add("preset|" + entry.file.getFullPathName() + "|" + entry.bank + "|" + entry.category + "|" +
                    (entry.favourite ? "favourite" : ""));
    // Only the presets are sorted, so their order in the library does not matter; bank, category
    // and folder lines keep the library's order.
    presets.sort(false);
    lines.addArray(presets);
    return lines;
}

juce::StringArray describeFreshScan(const orvane::PresetLibrary& library)
{
    orvane::PresetLibrary fresh;
    // Roots, exclusions and selection are copied so the fresh lists are built for the same view.
    fresh.roots = library.roots;
    fresh.excludedFolderNames = library.excludedFolderNames;
    fresh.selectedBank = library.selectedBank;
    fresh.selectedCategory = library.selectedCategory;
    LibraryFixture::scan(fresh);
    return describeLists(fresh);
}

juce::StringArray findTemporaries(const juce::File& folder)
{
    juce::StringArray found;

    // Recursive and not following links, so temporaries inside linked folders outside the tree are
    // not reported.
    for (const auto& item : juce::RangedDirectoryIterator(folder, true, "*", juce::File::findFilesAndDirectories,
                                                          juce::File::FollowSymlinks::no))
        if (item.getFile().getFileName().startsWith(presetpaths::temporaryPrefix))
            found.add(item.getFile().getRelativePathFrom(folder));

    return found;
}

bool rewriteInTheSameSecond(const juce::File& file, const juce::String& text, const juce::String& replacement,
                            SameSecondRewrite how)
{
    // Two distinct values: an in-place rewrite takes whichever differs from the file's current
    // nanoseconds.
    constexpr long kSomeNanoseconds = 500000000, kOtherNanoseconds = 250000000;
    const auto path = file.getFullPathName();
    struct stat before = {}, after = {};
    const auto bytes = file.loadFileAsString().replace(text, replacement).toStdString();
    // The replacement must keep the byte length; a size change fails here before anything is
    // written.
    if (::stat(path.toRawUTF8(), &before) != 0 || (off_t)bytes.size() != before.st_size)
        return false;

    const bool inPlace = how != SameSecondRewrite::throughRename;
    const bool restored = how == SameSecondRewrite::timesRestored;
    // The change time comes from a coarse clock: it tells the rewrite once that clock has passed the last change.
    const auto passedLastChange = [&before]
    {
        timespec now = {};
        ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
        return now.tv_sec > before.st_ctim.tv_sec ||
               (now.tv_sec == before.st_ctim.tv_sec && now.tv_nsec > before.st_ctim.tv_nsec);
    };
    // For timesRestored, wait until the coarse clock passes the last change time, so the write
    // gives a new change time even though the modification time is put back.
    while (restored && !passedLastChange())
        std::this_thread::yield();

    // throughRename writes a sibling ".new" file and renames it over, giving the file a new inode.
    const auto target = inPlace ? path : path + ".new";
    const int descriptor = ::open(target.toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (descriptor < 0)
        return false;

    // For example, in place with old nanoseconds 500000000 gives 250000000, any other old value
    // gives 500000000; rename and restored keep the old value.
    const auto nanoseconds = !inPlace || restored                         ? before.st_mtim.tv_nsec
                             : before.st_mtim.tv_nsec == kSomeNanoseconds ? kOtherNanoseconds
                                                                          : kSomeNanoseconds;
    // UTIME_OMIT leaves the access time alone; the modification second is always the old one.
    const timespec times[2] = {{0, UTIME_OMIT}, {before.st_mtim.tv_sec, nanoseconds}};
    const bool written =
        ::write(descriptor, bytes.data(), bytes.size()) == (ssize_t)bytes.size() && ::futimens(descriptor, times) == 0;
    // close runs first, so the descriptor is closed even when the write failed.
    if (::close(descriptor) != 0 || !written || (!inPlace && ::rename(target.toRawUTF8(), path.toRawUTF8()) != 0))
        return false;

    // Succeeds only if size and second are kept, the inode is the same exactly when in place,
    // nanoseconds match exactly for rename or restored, and a restored file's change time moved.
    return ::stat(path.toRawUTF8(), &after) == 0 && after.st_size == before.st_size &&
           after.st_mtim.tv_sec == before.st_mtim.tv_sec && (after.st_ino == before.st_ino) == inPlace &&
           (after.st_mtim.tv_nsec == before.st_mtim.tv_nsec) == (!inPlace || restored) &&
           (!restored || after.st_ctim.tv_sec != before.st_ctim.tv_sec ||
            after.st_ctim.tv_nsec != before.st_ctim.tv_nsec);
}

namespace
{
juce::uint32 crc32Of(const juce::String& text)
{
    // CRC-32 with the reflected polynomial, all-ones start and final inversion, as zip expects; 0u
    // - (crc & 1u) is an all-ones mask when the low bit is set.
    juce::uint32 crc = 0xffffffffu;

    for (const auto* p = text.toRawUTF8(); *p != 0; ++p)
    {
        crc ^= (juce::uint8)*p;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }

    return ~crc;
}

void writeShort(juce::OutputStream& out, int value)
{
    // JUCE's writeShort and writeInt write little-endian, the byte order of zip headers.
    out.writeShort((short)value);
}
} // namespace

void writeZip(const juce::File& archive, const std::vector<ZipEntrySpec>& entries)
{
    archive.deleteFile();
    juce::FileOutputStream out(archive);
    juce::MemoryOutputStream directory;
    constexpr int kDosTime = 0, kDosDate = (45 << 9) | (1 << 5) | 1; // 2025-01-01

    for (const auto& entry : entries)
    {
        // The local header's offset is kept for the central directory entry written below.
        const auto offset = (int)out.getPosition();
        const auto size = (int)entry.contents.getNumBytesAsUTF8();
        // A negative declaredSize means the real size; larger values are clamped to 0x7fffffff.
        // Only the uncompressed size field carries it, so tests can make the two sizes disagree.
        const auto declared =
            (int)(entry.declaredSize < 0 ? size : std::min<juce::int64>(entry.declaredSize, 0x7fffffff));
        const auto crc = (int)crc32Of(entry.contents);
        const auto nameBytes = (int)entry.name.getNumBytesAsUTF8();

        out.writeInt(0x04034b50);
        writeShort(out, 20);
        writeShort(out, 0);
        writeShort(out, 0); // stored
        writeShort(out, kDosTime);
        writeShort(out, kDosDate);
        out.writeInt(crc);
        out.writeInt(size);
        out.writeInt(declared);
        writeShort(out, nameBytes);
        writeShort(out, 0);
        out.write(entry.name.toRawUTF8(), (size_t)nameBytes);
        out.write(entry.contents.toRawUTF8(), (size_t)size);

        directory.writeInt(0x02014b50);
        writeShort(directory, 0x031e); // made by Unix, so the external attributes carry the file type
        writeShort(directory, 20);
        writeShort(directory, 0);
        writeShort(directory, 0);
        writeShort(directory, kDosTime);
        writeShort(directory, kDosDate);
        directory.writeInt(crc);
        directory.writeInt(size);
        directory.writeInt(declared);
        writeShort(directory, nameBytes);
        writeShort(directory, 0);
        writeShort(directory, 0);
        writeShort(directory, 0);
        writeShort(directory, 0);
        // The Unix mode sits in the upper 16 bits: 0120777 marks a symbolic link, 0100644 a
        // regular file.
        directory.writeInt((int)((entry.symbolicLink ? 0120777u : 0100644u) << 16));
        directory.writeInt(offset);
        directory.write(entry.name.toRawUTF8(), (size_t)nameBytes);
    }

    // The directory follows all entries; the end record gives its entry count twice, its size and
    // this offset.
    const auto directoryOffset = (int)out.getPosition();
    out.write(directory.getData(), directory.getDataSize());

    out.writeInt(0x06054b50);
    writeShort(out, 0);
    writeShort(out, 0);
    writeShort(out, (int)entries.size());
    writeShort(out, (int)entries.size());
    out.writeInt((int)directory.getDataSize());
    out.writeInt(directoryOffset);
    writeShort(out, 0);
}

juce::StringArray zipEntryNames(const juce::File& archive)
{
    juce::ZipFile zip(archive);
    juce::StringArray names;

    for (int i = 0; i < zip.getNumEntries(); ++i)
        names.add(zip.getEntry(i)->filename);

    return names;
}

ClaimsInAnotherProcess::ClaimsInAnotherProcess(const juce::Array<juce::File>& items)
{
    // Everything the child needs is made before the fork.
    std::vector<std::string> paths;
    std::vector<int> flags;
    for (const auto& item : items)
    {
        paths.push_back(item.getFullPathName().toStdString());
        // O_NOFOLLOW keeps a link from being followed to its target; folders need O_DIRECTORY.
        flags.push_back(O_RDONLY | O_NOFOLLOW | O_CLOEXEC | (item.isDirectory() ? O_DIRECTORY : 0));
    }

    // ready carries the child's lock result to the parent; hold's read end blocks the child until
    // the write end closes or the child is killed.
    int ready[2], hold[2];
    if (::pipe2(ready, O_CLOEXEC) != 0)
        return;
    if (::pipe2(hold, O_CLOEXEC) != 0)
    {
        ::close(ready[0]);
        ::close(ready[1]);
        return;
    }

    child = ::fork();
    if (child == 0)
    {
        ::close(ready[0]);
        ::close(hold[1]);
        // Stays 1 only if every open and flock succeeded; descriptors stay open so the locks last
        // as long as the child.
        char locked = 1;
        for (size_t i = 0; i < paths.size(); ++i)
        {
            const int descriptor = ::open(paths[i].c_str(), flags[i]);
            if (descriptor < 0 || ::flock(descriptor, LOCK_EX | LOCK_NB) != 0)
                locked = 0;
        }
        (void)!::write(ready[1], &locked, 1);
        char ignored;
        (void)!::read(hold[0], &ignored, 1); // until killed, or the parent goes
        ::_exit(0);
    }

    ::close(ready[1]);
    ::close(hold[0]);
    // Kept open so the child keeps blocking on its read.
    holdWriteEnd = hold[1];
    char locked = 0;
    // False if the fork failed, the child died before reporting, or any lock was not taken.
    holding = child > 0 && ::read(ready[0], &locked, 1) == 1 && locked == 1;
    ::close(ready[0]);
}

ClaimsInAnotherProcess::~ClaimsInAnotherProcess()
{
    end();
}

void ClaimsInAnotherProcess::end()
{
    if (child > 0)
    {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        // Reset so a second end(), as from the destructor, does nothing.
        child = -1;
    }
    if (holdWriteEnd >= 0)
    {
        ::close(holdWriteEnd);
        holdWriteEnd = -1;
    }
    holding = false;
}
} // namespace presettest
