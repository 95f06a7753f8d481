#include "processor/UntrustedFiles.h"

#include "processor/Utf8Text.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
bool isText (const char* bytes)
{
    return Utf8Text::isStrict (bytes, std::strlen (bytes));
}

/** A descriptor closed on every way out. */
struct ScopedDescriptor
{
    explicit ScopedDescriptor (int fd) noexcept : descriptor (fd) {}
    ~ScopedDescriptor()
    {
        if (descriptor >= 0)
            ::close (descriptor);
    }

    const int descriptor;

    JUCE_DECLARE_NON_COPYABLE (ScopedDescriptor)
};

/** What a listed name is once links are followed, or nothing for an entry that is never
    listed (a FIFO, socket or device). A regular file that is not a link needs no look. */
std::optional<UntrustedFiles::Entry::Kind> kindOf (DIR* dir, const dirent& entry, UntrustedFiles::FolderId& id)
{
    using Kind = UntrustedFiles::Entry::Kind;

    if (entry.d_type == DT_REG)
        return Kind::file;

    struct stat info;

    if (::fstatat (::dirfd (dir), entry.d_name, &info, 0) != 0)
        return Kind::missing;

    if (S_ISREG (info.st_mode))
        return Kind::file;

    if (S_ISDIR (info.st_mode))
    {
        id = { info.st_dev, info.st_ino };
        return Kind::folder;
    }

    return std::nullopt;
}

/** The bytes of HOME or, without it, of the user database's home folder, where JUCE
    finds the home folder; null when there is neither. */
const char* homeBytes (std::vector<char>& storage)
{
    if (const char* home = std::getenv ("HOME"))
        return home;

    for (size_t size = 4096; size <= 1024 * 1024; size *= 4)
    {
        storage.resize (size);
        struct passwd record;
        struct passwd* found = nullptr;
        const auto result = ::getpwuid_r (::getuid(), &record, storage.data(), storage.size(), &found);

        if (result == 0)
            return found != nullptr ? found->pw_dir : nullptr;

        if (result != ERANGE)
            return nullptr;
    }

    return nullptr;
}
} // namespace

namespace UntrustedFiles
{
Listing listFolder (const juce::File& folder, size_t maxNames)
{
    Listing listing;
    const auto& path = folder.getFullPathName();

    if (path.isEmpty())
        return listing;

    // opendir opens without blocking, so a FIFO named like the folder fails here at once.
    auto* dir = ::opendir (path.toRawUTF8());

    if (dir == nullptr)
        return listing;

    const auto prefix = juce::File::addTrailingSeparator (path);

    while (const auto* entry = ::readdir (dir))
    {
        const auto* name = entry->d_name;

        if (std::strcmp (name, ".") == 0 || std::strcmp (name, "..") == 0)
            continue;

        if (listing.namesRead == maxNames)
        {
            listing.complete = false;
            break;
        }

        ++listing.namesRead;
        const auto length = std::strlen (name);

        if (! Utf8Text::isStrict (name, length))
            continue;

        FolderId id {};

        if (const auto kind = kindOf (dir, *entry, id))
            listing.entries.push_back ({ juce::File::createFileWithoutCheckingPath (prefix + juce::String::fromUTF8 (name, (int) length)),
                                         *kind, id });
    }

    ::closedir (dir);
    return listing;
}

std::optional<FolderId> folderIdOf (const juce::File& folder)
{
    struct stat info;

    if (folder.getFullPathName().isEmpty() || ::stat (folder.getFullPathName().toRawUTF8(), &info) != 0
        || ! S_ISDIR (info.st_mode))
        return std::nullopt;

    return FolderId { info.st_dev, info.st_ino };
}

std::optional<juce::MemoryBlock> readFile (const juce::File& file, juce::int64 maxBytes)
{
    const auto& path = file.getFullPathName();

    if (path.isEmpty())
        return std::nullopt;

    // Non-blocking, so opening a FIFO returns at once; the type is then checked on what
    // was opened, which no rename between a look and the open can change.
    const ScopedDescriptor fd (::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat info;

    if (fd.descriptor < 0 || ::fstat (fd.descriptor, &info) != 0 || ! S_ISREG (info.st_mode)
        || info.st_size < 0 || info.st_size > maxBytes)
        return std::nullopt;

    juce::MemoryBlock bytes ((size_t) info.st_size);
    size_t done = 0;

    while (done < bytes.getSize())
    {
        const auto count = ::read (fd.descriptor, static_cast<char*> (bytes.getData()) + done, bytes.getSize() - done);

        if (count > 0)
            done += (size_t) count;
        else if (count < 0 && errno == EINTR)
            continue;
        else
            break; // the file ended early (it shrank) or a read failed: what arrived is kept
    }

    bytes.setSize (done);
    return bytes;
}

bool hasTextPath (const juce::File& file)
{
    return isText (file.getFullPathName().toRawUTF8());
}

juce::File userApplicationDataFolder()
{
    std::vector<char> storage;
    const auto* home = homeBytes (storage);

    if (home != nullptr && ! isText (home))
        return {};

    // JUCE looks for an XDG_CONFIG_HOME line in this file, reading it whole and blocking
    // on a FIFO, and its fallback is "~/.config".
    const juce::File settings ("~/.config/user-dirs.dirs");

    if (settings.exists())
    {
        const auto bytes = readFile (settings);

        if (! bytes.has_value() || ! Utf8Text::isStrict (static_cast<const char*> (bytes->getData()), bytes->getSize()))
            return juce::File ("~/.config");
    }

    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
}
} // namespace UntrustedFiles
