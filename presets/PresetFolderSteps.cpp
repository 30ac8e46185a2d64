/*
 * Carries out presetpaths' descriptor-based folder steps with POSIX *at calls relative to a held
 * FolderDescriptor. Walker and Remover recurse by opening each child folder through openChild, so
 * every level is reached from its parent's descriptor. Remover empties a folder before it hands
 * the folder itself to the removal step, and it keeps going past failures. renameWithoutReplacing
 * prefers renameat2, and isClaimedIn probes a claim by briefly trying an flock of its own.
 */
#include "presets/PresetFolderSteps.h"

#include "processor/ModuleThreads.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <unistd.h>
#include <utility>

namespace presetpaths
{
namespace
{
// O_DIRECTORY makes the open fail for anything but a folder, and O_NOFOLLOW makes it fail when the
// last part is a link; O_CLOEXEC keeps the descriptor out of started programs.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr mode_t kNewFolderMode = 0777; // as JUCE creates folders: the umask decides

// A single name in a folder: never a path, "." or "..".
bool isPlainName(const juce::String& name)
{
    // A NUL would end the raw UTF-8 string early, so the call would act on a shorter name than the
    // one checked.
    return name.isNotEmpty() && name != "." && name != ".." && !name.containsChar('/') && !name.containsChar(0);
}

bool isSameItem(const struct stat& a, const struct stat& b)
{
    // Device and inode together name one item; an inode number alone can repeat across file
    // systems.
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool stopAsked(const std::function<bool()>& shouldStop)
{
    // An empty shouldStop counts as not asking, so only the module-wide request can stop the work
    // then.
    return (shouldStop && shouldStop()) || orvane::moduleThreads::stopRequested();
}

juce::File childPath(const juce::File& folder, const juce::String& name)
{
    return juce::File(folder.getFullPathName() + "/" + name);
}

struct Walker
{
    const WalkVisit& visit;
    const std::function<bool()>& shouldStop;
    const std::function<void(const juce::String&)>& cannotEnter;
    // Sticky: once set, every level of the recursion returns false at its next item without
    // reporting cannotEnter.
    bool stopped = false;

    bool walk(const FolderDescriptor& folder, const juce::String& relative)
    {
        juce::StringArray names;
        if (!folder.readNames(names))
            return false;

        for (const auto& name : names)
        {
            stopped = stopped || stopAsked(shouldStop);
            if (stopped)
                return false;

            struct stat status = {};
            if (!folder.examine(name, status))
                continue; // gone meanwhile

            const auto childRelative = relative.isEmpty() ? name : relative + "/" + name;
            // Status is taken without following links, so a link to a folder is never S_ISDIR and
            // is never entered.
            if (!visit(folder, name, childRelative, status) || !S_ISDIR(status.st_mode))
                continue;

            // Opened without following a link: a folder swapped for one since the look above is not entered.
            const auto child = folder.openChild(name);
            // A child whose own listing fails returns false here and is reported; failures deeper
            // down were already reported at their own level, and that child still returns true.
            if (!child.isValid() || !walk(child, childRelative))
            {
                // A false caused by a stop is passed upward, not reported as an unreadable folder.
                if (stopped)
                    return false;
                if (cannotEnter)
                    cannotEnter(childRelative);
            }
        }

        // True even when some children could not be entered; only this folder's own listing or a
        // stop makes it false.
        return true;
    }
};

struct Remover
{
    const std::function<bool()>& shouldStop;
    const RemoveStep& removeStep;

    bool step(const FolderItem& item) const { return removeStep ? removeStep(item) : removeItem(item); }

    bool empty(const FolderDescriptor& folder, const juce::File& path) const
    {
        // The names are listed first: removing entries while the folder is read may skip some.
        juce::StringArray names;
        if (!folder.readNames(names))
            return false;

        bool emptied = true;
        for (const auto& name : names)
        {
            if (stopAsked(shouldStop))
                return false;
            // remove is evaluated before emptied, so a failure never short-circuits the removal of
            // the remaining names.
            emptied = remove(folder, name, childPath(path, name)) && emptied;
        }
        return emptied;
    }

    bool remove(const FolderDescriptor& parent, const juce::String& name, const juce::File& path) const
    {
        struct stat status = {};
        if (!parent.examine(name, status))
            return errno == ENOENT;

        const bool isFolder = S_ISDIR(status.st_mode);
        if (isFolder)
        {
            // A folder swapped for a link since the look above is not opened: the step removes the link.
            const auto folder = parent.openChild(name);
            // A failure to empty that was not caused by a stop still reaches the step, which then
            // fails on the non-empty folder; a folder that cannot be opened is likewise handed to
            // the step.
            if (folder.isValid() && !empty(folder, path) && stopAsked(shouldStop))
                return false;
        }

        // The item carries the parent's raw descriptor, which FolderItem does not own: it is valid
        // only while parent lives.
        return step({parent.get(), name, path, isFolder});
    }
};
} // namespace

//======================================================================================================================

FolderDescriptor::~FolderDescriptor()
{
    if (descriptor >= 0)
        ::close(descriptor);
}

FolderDescriptor::FolderDescriptor(FolderDescriptor&& other) noexcept
    : descriptor(std::exchange(other.descriptor, -1))
{
}

FolderDescriptor& FolderDescriptor::operator=(FolderDescriptor&& other) noexcept
{
    // Without this check a self-move would close the descriptor and then keep the closed number.
    if (this != &other)
    {
        if (descriptor >= 0)
            ::close(descriptor);
        descriptor = std::exchange(other.descriptor, -1);
    }
    return *this;
}

FolderDescriptor FolderDescriptor::open(const juce::File& folder)
{
    const auto path = folder.getFullPathName();
    if (path.isEmpty())
    {
        // Callers that check errno for ENOENT then treat an empty path as an item already gone.
        errno = ENOENT;
        return {};
    }
    return FolderDescriptor(::open(path.toRawUTF8(), kFolderFlags));
}

FolderDescriptor FolderDescriptor::duplicate(int other)
{
    struct stat status = {};
    if (other < 0 || ::fstat(other, &status) != 0 || !S_ISDIR(status.st_mode))
    {
        errno = ENOTDIR;
        return {};
    }
    // The duplicate shares the open file description, and with it the read position, which is why
    // readNames reopens "." for itself.
    return FolderDescriptor(::fcntl(other, F_DUPFD_CLOEXEC, 0));
}

FolderDescriptor FolderDescriptor::openChild(const juce::String& name) const
{
    if (!isValid() || !isPlainName(name))
    {
        errno = EINVAL;
        return {};
    }
    return FolderDescriptor(::openat(descriptor, name.toRawUTF8(), kFolderFlags));
}

FolderDescriptor FolderDescriptor::makeChild(const juce::String& name) const
{
    if (isValid() && isPlainName(name))
        ::mkdirat(descriptor, name.toRawUTF8(), kNewFolderMode); // one there already is fine; openChild says the rest
    return openChild(name);
}

bool FolderDescriptor::readNames(juce::StringArray& names) const
{
    // A description of its own, read from its start: the held one's position is shared with whoever holds it too.
    const int reading = isValid() ? ::openat(descriptor, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    auto* folder = reading >= 0 ? ::fdopendir(reading) : nullptr;
    if (folder == nullptr)
    {
        // fdopendir takes the descriptor over only when it succeeds; here it failed, so the
        // descriptor is closed by hand.
        if (reading >= 0)
            ::close(reading);
        return false;
    }

    while (const auto* child = ::readdir(folder))
    {
        const juce::String name(juce::CharPointer_UTF8(child->d_name));
        if (name != "." && name != "..")
            names.add(name);
    }

    ::closedir(folder);
    return true;
}

bool FolderDescriptor::examine(const juce::String& name, struct stat& status) const
{
    if (!isValid() || !isPlainName(name))
    {
        errno = EINVAL;
        return false;
    }
    return ::fstatat(descriptor, name.toRawUTF8(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

bool FolderDescriptor::holdsAt(const juce::String& name, int other) const
{
    struct stat named = {}, held = {};
    // False when other is invalid or cannot be examined, or when the name is gone.
    return other >= 0 && ::fstat(other, &held) == 0 && examine(name, named) && isSameItem(named, held);
}

//======================================================================================================================

bool removeItem(const FolderItem& item)
{
    // Only a single name is removed, never a path, so the removal cannot leave item.folder.
    if (!isPlainName(item.name))
        return false;

    const auto name = item.name.toRawUTF8();
    // ENOENT counts as success, so the same leftover removed twice does not fail.
    if (::unlinkat(item.folder, name, item.isFolder ? AT_REMOVEDIR : 0) == 0 || errno == ENOENT)
        return true;

    // What took the item's name since it was looked at goes as what it is now, never entered: a link in a folder's
    // place is unlinked, an empty folder in a file's place removed.
    if (item.isFolder && errno == ENOTDIR)
        return ::unlinkat(item.folder, name, 0) == 0 || errno == ENOENT;
    if (!item.isFolder && errno == EISDIR)
        return ::unlinkat(item.folder, name, AT_REMOVEDIR) == 0 || errno == ENOENT;
    return false;
}

bool removeContents(const FolderDescriptor& folder, const juce::File& path, const std::function<bool()>& shouldStop,
                    const RemoveStep& removeStep)
{
    return Remover{shouldStop, removeStep}.empty(folder, path);
}

bool removeRecursively(const FolderDescriptor& parent, const juce::String& name, const juce::File& path,
                       const std::function<bool()>& shouldStop, const RemoveStep& removeStep)
{
    return Remover{shouldStop, removeStep}.remove(parent, name, path);
}

bool removeRecursively(const juce::File& item, const std::function<bool()>& shouldStop, const RemoveStep& removeStep)
{
    // An empty path is reported as a failure, not as an item already gone.
    if (item.getFullPathName().isEmpty())
        return false;

    const auto parent = FolderDescriptor::open(item.getParentDirectory());
    if (!parent.isValid())
        return errno == ENOENT;
    return removeRecursively(parent, item.getFileName(), item, shouldStop, removeStep);
}

bool removeHeldItem(const juce::File& item, int held, const std::function<bool()>& shouldStop,
                    const RemoveStep& removeStep)
{
    struct stat heldStatus = {};
    if (held < 0 || ::fstat(held, &heldStatus) != 0)
        return removeRecursively(item, shouldStop, removeStep);

    const Remover remover{shouldStop, removeStep};
    bool emptied = true;
    if (S_ISDIR(heldStatus.st_mode))
    {
        // A descriptor of its own, which closes at the end of this scope without closing held.
        const auto folder = FolderDescriptor::duplicate(held);
        emptied = folder.isValid() && remover.empty(folder, item);
        // When emptying fails without a stop, the name is still removed if it can be, and emptied
        // keeps the result false.
        if (!emptied && stopAsked(shouldStop))
            return false;
    }

    const auto name = item.getFileName();
    const auto parent = FolderDescriptor::open(item.getParentDirectory());
    struct stat named = {};
    if (!parent.examine(name, named))
        return emptied && errno == ENOENT;

    // The name leads to the item, or to a link put in its place: either goes. Anything else is not this item's.
    const bool isLink = S_ISLNK(named.st_mode);
    if (!isLink && !isSameItem(named, heldStatus))
        return false;
    // A link is passed as not a folder, so it is unlinked and never removed as a directory.
    return remover.step({parent.get(), name, item, !isLink && S_ISDIR(named.st_mode)}) && emptied;
}

bool renameWithoutReplacing(const FolderDescriptor& fromFolder, const juce::String& fromName,
                            const FolderDescriptor& toFolder, const juce::String& toName)
{
    if (!fromFolder.isValid() || !toFolder.isValid() || !isPlainName(fromName) || !isPlainName(toName))
    {
        errno = EINVAL;
        return false;
    }

    const auto from = fromName.toRawUTF8();
    const auto to = toName.toRawUTF8();
    if (::renameat2(fromFolder.get(), from, toFolder.get(), to, RENAME_NOREPLACE) == 0)
        return true;

    // EINVAL or ENOSYS means the flag or the call is not supported here; any other errno is a real
    // failure and is returned as it is.
    if (errno != EINVAL && errno != ENOSYS)
        return false;

    struct stat taken = {};
    if (toFolder.examine(toName, taken))
    {
        errno = EEXIST;
        return false;
    }
    // Only a look that failed with ENOENT goes on to rename; any other failure of that look
    // returns false with its own errno.
    return errno == ENOENT && ::renameat(fromFolder.get(), from, toFolder.get(), to) == 0;
}

bool isClaimedIn(const FolderDescriptor& folder, const juce::String& name)
{
    struct stat status = {};
    if (!folder.examine(name, status) || S_ISLNK(status.st_mode))
        return false;

    // O_NONBLOCK: a pipe put in the item's place meanwhile never holds the open.
    const int flags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | (S_ISDIR(status.st_mode) ? O_DIRECTORY : 0);
    const int descriptor = ::openat(folder.get(), name.toRawUTF8(), flags);
    if (descriptor < 0)
        return false;

    int locked = -1;
    do
        locked = ::flock(descriptor, LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR);

    // flock locks belong to an open file description, so this fresh open conflicts with a claim
    // even in this process; only EWOULDBLOCK means held, and any other error counts as unclaimed.
    const bool claimed = locked != 0 && errno == EWOULDBLOCK;
    ::close(descriptor); // drops the lock taken to look
    return claimed;
}

bool walkTree(const FolderDescriptor& folder, const WalkVisit& visit, const std::function<bool()>& shouldStop,
              const std::function<void(const juce::String& relative)>& cannotEnter)
{
    Walker walker{visit, shouldStop, cannotEnter};
    // An empty starting relative path makes each top-level item's relative path just its name.
    return walker.walk(folder, {});
}
} // namespace presetpaths
