/*
 * Implements the preset library's path and name rules with Linux system calls. Names are checked
 * and built as literal path pieces, containment is checked folder by folder, and renames and swaps
 * go through renameat2, with a fallback where the flag is unsupported. OperationClaim opens an
 * item without following links and takes a non-blocking flock on that descriptor, comparing device
 * and inode before and after, so a lock only counts while the name still leads to the locked item.
 * Temporaries are named prefix, shortened original, suffix and an optional "-N".
 * parseTemporaryName reverses that naming, findHighestTemporaryNumber scans a folder with it, and
 * createTemporarySibling tries higher numbers until a caller's exclusive create succeeds.
 */
#include "presets/PresetPaths.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace presetpaths
{
namespace
{
// Room for the "-" and number a temporary's name may carry after its suffix.
constexpr int kUniqueNumberBytes = 8;
// Seven digits fit after the "-" in the eight reserved bytes, and kMaxTemporaryNumber is the
// largest seven-digit number.
constexpr int kMaxTemporaryNumberDigits = kUniqueNumberBytes - 1;
constexpr int kMaxTemporaryNumber = 9999999;

int utf8Bytes(const juce::String& text)
{
    // Counts bytes, not characters, because kMaxNameBytes limits UTF-8 bytes: "é" counts 2.
    return (int)text.getNumBytesAsUTF8();
}
} // namespace

juce::String normalise(const juce::String& path)
{
    return path.replaceCharacter('\\', '/');
}

juce::StringArray split(const juce::String& path)
{
    juce::StringArray parts;
    // Both separators split, so "a\b" gives the same pieces as "a/b", and "/a/b/" gives "a" and
    // "b" once empty pieces are removed.
    parts.addTokens(path, "/\\", {});
    parts.removeEmptyStrings(false);
    return parts;
}

int compareNatural(const juce::String& a, const juce::String& b)
{
    // Passing false ignores case, so "Bank 2" sorts before "bank 10".
    return a.compareNatural(b, false);
}

juce::String cleanName(const juce::String& typed)
{
    // The second trim removes spaces left at either end once the name has been made legal.
    return juce::File::createLegalFileName(typed.trim()).trim();
}

juce::Result checkName(const juce::String& name, const juce::String& what)
{
    // Checks run in this order, so the first broken rule names the message: "." and ".." get their
    // own message before the only-dots rule catches "...".
    if (name.isEmpty())
        return juce::Result::fail(what + " name cannot be empty");

    if (name == "." || name == "..")
        return juce::Result::fail(what + " name cannot be \".\" or \"..\"");

    if (name.containsOnly("."))
        return juce::Result::fail(what + " name cannot be made only of dots");

    if (name.startsWith(temporaryPrefix))
        return juce::Result::fail(what + " name cannot begin with \"" + temporaryPrefix + "\"");

    // Counted in UTF-8 bytes: 128 two-byte characters make 256 bytes and are refused.
    if (utf8Bytes(name) > kMaxNameBytes)
        return juce::Result::fail(what + " name is too long");

    return juce::Result::ok();
}

juce::Result checkTypedName(const juce::String& typed, const juce::String& what)
{
    if (typed.trim().isEmpty())
        return juce::Result::fail(what + " name cannot be empty");

    // Separators are refused on the typed text, before cleaning could change them.
    if (typed.containsAnyOf("/\\"))
        return juce::Result::fail(what + " name cannot contain \"/\" or \"\\\"");

    const auto cleaned = cleanName(typed);

    if (const auto check = checkName(cleaned, what); check.failed())
        return check;

    // Tested on the cleaned, trimmed form, so " ~x" is refused too.
    if (cleaned.startsWithChar('~'))
        return juce::Result::fail(what + " name cannot begin with \"~\"");

    return juce::Result::ok();
}

juce::File literalChild(const juce::File& parent, const juce::String& name)
{
    // A NUL is refused as well. An empty parent gives an empty File rather than a path directly
    // under the file-system root.
    if (parent == juce::File() || name.isEmpty() || name == "." || name == ".." || name.containsAnyOf("/\\") ||
        name.containsChar(0))
        return {};

    // Built by concatenation instead of getChildFile, so "~" and ".." are never interpreted: "~"
    // gives parent + "/~".
    return juce::File(parent.getFullPathName() + "/" + name);
}

juce::File literalDescendant(const juce::File& parent, const juce::String& relativePath)
{
    auto file = parent;

    // Only "/" separates here. A "\", "." or ".." piece makes literalChild refuse, and the whole
    // path gives an empty File.
    for (const auto& piece : juce::StringArray::fromTokens(relativePath, "/", {}))
    {
        file = literalChild(file, piece);
        if (file == juce::File())
            return {};
    }

    // An empty relative path leaves file at parent; it is returned empty so a caller never acts on
    // parent itself.
    return file == parent ? juce::File() : file;
}

bool isContainedIn(const juce::File& file, const juce::File& root)
{
    // isAChildOf holds at any depth. The loop then checks each folder from file's parent up to
    // root, so a link between them refuses, while file and root themselves are not tested.
    if (root == juce::File() || !file.isAChildOf(root))
        return false;

    for (auto folder = file.getParentDirectory(); folder != root; folder = folder.getParentDirectory())
        if (folder.isSymbolicLink())
            return false;

    return true;
}

bool renameWithoutReplacing(const juce::File& from, const juce::File& to)
{
    const auto source = from.getFullPathName(), destination = to.getFullPathName();

    // RENAME_NOREPLACE makes the check and the move one kernel step, so an item appearing at the
    // destination is never overwritten.
    if (::renameat2(AT_FDCWD, source.toRawUTF8(), AT_FDCWD, destination.toRawUTF8(), RENAME_NOREPLACE) == 0)
        return true;

    // EINVAL and ENOSYS mean the flag or the call is unsupported; any other error, EEXIST
    // included, fails at once.
    if (errno != EINVAL && errno != ENOSYS)
        return false;

    // The fallback looks, then renames; isSymbolicLink also catches a dangling link, which
    // exists() does not report.
    return !to.exists() && !to.isSymbolicLink() && std::rename(source.toRawUTF8(), destination.toRawUTF8()) == 0;
}

juce::String countOf(int count, const juce::String& singular, const juce::String& plural)
{
    return juce::String(count) + " " + (count == 1 ? singular : plural);
}

juce::String listFirstNames(const juce::StringArray& names)
{
    constexpr int kNamesShown = 3;
    // Takes at most the first three names: five names give "a, b, c and 2 more".
    auto text = names.joinIntoString(", ", 0, kNamesShown);
    if (names.size() > kNamesShown)
        text << " and " << (names.size() - kNamesShown) << " more";

    return text;
}

namespace
{
bool isSameItem(const struct stat& a, const struct stat& b)
{
    // Device and inode together identify one item whatever its name.
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}
} // namespace

OperationClaim::OperationClaim(const juce::File& existingItem, Mode mode)
{
    claim(existingItem, mode);
}

OperationClaim::OperationClaim(const juce::File& existingItem, const juce::File& enclosingRoot)
{
    juce::Array<juce::File> around;
    // Walks from the item's parent upward while still below enclosingRoot, inserting at the front
    // so around runs outermost first; enclosingRoot itself is never claimed.
    for (auto folder = existingItem.getParentDirectory(); folder.isAChildOf(enclosingRoot);
         folder = folder.getParentDirectory())
        around.insert(0, folder);

    // The folders around first: held shared, none of them can be set aside while the item is claimed and checked.
    for (const auto& folder : around)
    {
        enclosing.push_back(std::make_unique<OperationClaim>(folder, Mode::shared));
        // unknown does not stop the walk: a folder that cannot be locked is passed over and the
        // item is still claimed.
        if (const auto aroundState = enclosing.back()->getState();
            aroundState == State::heldElsewhere || aroundState == State::gone)
        {
            // Clearing destroys the claims already taken, closing their descriptors and dropping
            // their shared locks.
            enclosing.clear();
            state = aroundState;
            return;
        }
    }

    claim(existingItem, Mode::exclusive);

    // The item's path still leads through the folders claimed around it.
    for (size_t i = 0; i < enclosing.size() && descriptor >= 0; ++i)
    {
        // A folder whose claim was opened but is no longer at its path means the item was reached
        // through another chain, so the item's claim is released as gone. Folders without a
        // descriptor are skipped.
        if (enclosing[i]->descriptor >= 0 && !enclosing[i]->isItemAt(around[(int)i]))
        {
            ::close(descriptor);
            descriptor = -1;
            state = State::gone;
        }
    }
    if (state == State::heldElsewhere || state == State::gone)
        enclosing.clear();
}

void OperationClaim::claim(const juce::File& existingItem, Mode mode)
{
    const auto path = existingItem.getFullPathName();
    struct stat named = {}, opened = {};
    // A missing item, a link or an empty path leaves the default state gone, with no descriptor.
    if (path.isEmpty() || ::lstat(path.toRawUTF8(), &named) != 0 || S_ISLNK(named.st_mode))
        return;

    // O_NONBLOCK: a pipe put in the item's place meanwhile never holds the open.
    const int flags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | (S_ISDIR(named.st_mode) ? O_DIRECTORY : 0);
    descriptor = ::open(path.toRawUTF8(), flags);
    if (descriptor < 0)
    {
        state = errno == ENOENT || errno == ELOOP || errno == ENOTDIR ? State::gone : State::unknown;
        return;
    }

    const auto release = [this](State why)
    {
        ::close(descriptor);
        descriptor = -1;
        state = why;
    };

    // Refuses an item replaced between lstat and open.
    if (::fstat(descriptor, &opened) != 0 || !isSameItem(named, opened))
    {
        release(State::gone);
        return;
    }

    int locked = -1;
    // LOCK_NB never waits; the loop repeats only when a signal interrupted the call.
    do
        locked = ::flock(descriptor, (mode == Mode::shared ? LOCK_SH : LOCK_EX) | LOCK_NB);
    while (locked != 0 && errno == EINTR);

    // On an error other than EWOULDBLOCK the descriptor stays open with state unknown, so isItemAt
    // and findItem still work.
    if (locked != 0)
    {
        if (errno == EWOULDBLOCK)
            release(State::heldElsewhere);
        else
            state = State::unknown; // ENOLCK, EINVAL, EOPNOTSUPP and the like: no holder can be seen
        return;
    }

    // The lock is the item's: when the name no longer leads to it, what is there now was not claimed.
    if (::lstat(path.toRawUTF8(), &named) != 0 || !isSameItem(named, opened))
    {
        release(State::gone);
        return;
    }

    state = State::held;
}

OperationClaim::~OperationClaim()
{
    if (descriptor >= 0)
        ::close(descriptor); // drops the lock
}

bool OperationClaim::isItemAt(const juce::File& path) const
{
    struct stat named = {}, opened = {};
    return descriptor >= 0 && ::fstat(descriptor, &opened) == 0 &&
           ::lstat(path.getFullPathName().toRawUTF8(), &named) == 0 && isSameItem(named, opened);
}

juce::File OperationClaim::findItem(const juce::File& fallback) const
{
    if (descriptor < 0)
        return fallback;

    // The kernel names an open item's path as it is now; a removed one's ends in " (deleted)", which the look below
    // refuses.
    char target[PATH_MAX];
    // /proc/self/fd/N is a link whose target is the descriptor's current path.
    const auto link = "/proc/self/fd/" + std::to_string(descriptor);
    const auto length = ::readlink(link.c_str(), target, sizeof(target));
    // readlink adds no terminator, and a result filling the buffer may be cut short, so it is
    // refused.
    if (length <= 0 || length >= (ssize_t)sizeof(target))
        return fallback;

    const juce::File found(juce::String::fromUTF8(target, (int)length));
    // Comparing with the descriptor refuses a " (deleted)" path and a path that leads to another
    // item since it was read.
    return isItemAt(found) ? found : fallback;
}

bool isClaimed(const juce::File& item)
{
    // A temporary exclusive probe released at the end of the expression; being exclusive, it also
    // conflicts with a shared holder.
    return OperationClaim(item).getState() == OperationClaim::State::heldElsewhere;
}

Exchange exchangeItems(const juce::File& a, const juce::File& b)
{
    if (::renameat2(AT_FDCWD, a.getFullPathName().toRawUTF8(), AT_FDCWD, b.getFullPathName().toRawUTF8(),
                    RENAME_EXCHANGE) == 0)
        return Exchange::exchanged;

    // These errors mean no one-step swap, so a caller can fall back; any other error, such as a
    // missing item, is failed.
    return errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ? Exchange::unsupported : Exchange::failed;
}
} // namespace presetpaths

PresetFileStatus examinePresetFile(const juce::File& file)
{
    return examinePresetFileIn(AT_FDCWD, file.getFullPathName());
}

PresetFileStatus examinePresetFileIn(int folder, const juce::String& name)
{
    struct stat info = {};

    // Flags 0 follow links, so a link to a regular file counts as regular, with its target's size
    // and times.
    if (::fstatat(folder, name.toRawUTF8(), &info, 0) != 0 || !S_ISREG(info.st_mode))
        return {};

    constexpr juce::int64 kNanosecondsPerSecond = 1000000000;
    return {true,
            static_cast<juce::int64>(info.st_size),
            static_cast<juce::int64>(info.st_mtim.tv_sec),
            static_cast<juce::int64>(info.st_mtim.tv_nsec),
            static_cast<juce::uint64>(info.st_ino),
            static_cast<juce::int64>(info.st_ctim.tv_sec) * kNanosecondsPerSecond +
                static_cast<juce::int64>(info.st_ctim.tv_nsec)};
}

TemporaryName parseTemporaryName(const juce::String& name)
{
    using namespace presetpaths;
    if (!name.startsWith(temporaryPrefix))
        return {};

    // A name ending in "-" and digits is numbered or no temporary's: an unnumbered one ends with its suffix.
    auto numberless = name;
    int number = 1;
    // For ".orvane-a.writing-3" the digits "3" give number 3 and original "a". For
    // ".orvane-a.writing" the last "-" is the prefix's, "a.writing" is not digits, and number
    // stays 1.
    const auto dash = name.lastIndexOfChar('-');
    const auto digits = name.substring(dash + 1);
    if (dash >= 0 && digits.isNotEmpty() && digits.containsOnly("0123456789"))
    {
        number = digits.getIntValue();
        // Leading zeros, more than seven digits, and 0 or 1 are refused, so each number has one
        // spelling and numbering starts at 2.
        if (digits[0] == '0' || digits.length() > kMaxTemporaryNumberDigits || number < 2)
            return {};
        numberless = name.substring(0, dash);
    }

    for (const auto& suffix : temporarySuffixes)
        if (numberless.endsWith(suffix) && numberless.length() > temporaryPrefix.length() + suffix.length())
            return {numberless.substring(temporaryPrefix.length(), numberless.length() - suffix.length()), suffix,
                    number};

    return {};
}

int findHighestTemporaryNumber(const juce::File& folder, const juce::String& original, const juce::String& suffix)
{
    int highest = 0;
    auto* listing = ::opendir(folder.getFullPathName().toRawUTF8());
    if (listing == nullptr)
        return highest;

    while (const auto* child = ::readdir(listing))
    {
        // Every entry, "." and ".." included, is parsed; only those matching both original and
        // suffix count.
        const auto parsed = parseTemporaryName(juce::String(juce::CharPointer_UTF8(child->d_name)));
        if (parsed.suffix == suffix && parsed.original == original)
            highest = std::max(highest, parsed.number);
    }

    ::closedir(listing);
    return highest;
}

namespace
{
// The file's name, shortened so that a temporary's name made of it stays a legal one.
juce::String temporaryOriginal(const juce::File& file, const juce::String& suffix)
{
    using namespace presetpaths;
    // With ".writing": 255 − 8 − 8 (".orvane-") − 8 = 231 bytes left for the original.
    const auto room = kMaxNameBytes - kUniqueNumberBytes - utf8Bytes(temporaryPrefix) - utf8Bytes(suffix);
    auto name = file.getFileName();
    // Drops whole characters from the end, so a multi-byte character is never split.
    while (utf8Bytes(name) > room)
        name = name.dropLastCharacters(1);
    return name;
}

juce::File numberedTemporary(const juce::File& file, const juce::String& suffix, int number)
{
    // Number 1 is the unnumbered name; 3 appends "-3" after the suffix.
    return juce::File(file.getParentDirectory().getFullPathName() + "/" + presetpaths::temporaryPrefix +
                      temporaryOriginal(file, suffix) + suffix +
                      (number > 1 ? "-" + juce::String(number) : juce::String()));
}

bool isTaken(const juce::File& item)
{
    struct stat info;
    // lstat, so a dangling link also takes the name.
    return ::lstat(item.getFullPathName().toRawUTF8(), &info) == 0;
}

// Past every number there, not into a gap, so that the highest number stays the latest.
int pickTemporaryNumber(const juce::File& file, const juce::String& suffix)
{
    // Starts past the highest number found: with "-2" and "-5" present, the next is 6.
    auto number = findHighestTemporaryNumber(file.getParentDirectory(), temporaryOriginal(file, suffix), suffix) + 1;
    // Steps past names taken by other items, stopping at kMaxTemporaryNumber even if that one is
    // taken.
    while (isTaken(numberedTemporary(file, suffix, number)) && number < presetpaths::kMaxTemporaryNumber)
        ++number;
    return number;
}
} // namespace

juce::File makeTemporarySibling(const juce::File& file, const juce::String& suffix)
{
    return numberedTemporary(file, suffix, pickTemporaryNumber(file, suffix));
}

juce::File createTemporarySibling(const juce::File& file, const juce::String& suffix,
                                  const std::function<bool(const juce::File& temporary)>& create)
{
    for (auto number = pickTemporaryNumber(file, suffix); number <= presetpaths::kMaxTemporaryNumber; ++number)
    {
        const auto temporary = numberedTemporary(file, suffix, number);
        // create must fail when the name exists. The item it made is returned to the caller.
        if (create(temporary))
            return temporary;
        // A failed create with the name still free is another error, so no further numbers are
        // tried; a taken name means another instance got there first, and the next number is
        // tried.
        if (!isTaken(temporary))
            return {};
    }
    return {};
}
