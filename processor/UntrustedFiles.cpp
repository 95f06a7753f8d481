#include "processor/UntrustedFiles.h"

#include "processor/Utf8Text.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

/** The longest path the system takes (PATH_MAX counts the terminating null). */
constexpr size_t maxPathBytes = PATH_MAX - 1;

/** The identity of the folder at a path of any bytes, links followed; none for anything
    else. */
std::optional<UntrustedFiles::FolderId> folderIdAt (const char* path)
{
    struct stat info;

    if (::stat (path, &info) != 0 || ! S_ISDIR (info.st_mode))
        return std::nullopt;

    return UntrustedFiles::FolderId { info.st_dev, info.st_ino };
}

bool sameFolder (const std::optional<UntrustedFiles::FolderId>& a, const std::optional<UntrustedFiles::FolderId>& b)
{
    return a.has_value() && b.has_value() && a->device == b->device && a->inode == b->inode;
}

/** Whether a path has a "." or ".." segment. JUCE resolves them as text, and a ".." that
    climbs to the first segment ("/../", "/a/./..", "~/../x") leaves a relative path, which
    it then takes from the working directory. */
bool hasDotSegment (std::string_view path)
{
    while (! path.empty())
    {
        const auto end = std::min (path.find ('/'), path.size());
        const auto segment = path.substr (0, end);

        if (segment == "." || segment == "..")
            return true;

        path.remove_prefix (std::min (end + 1, path.size()));
    }

    return false;
}

/** Whether an absolute path lies in /proc, /sys or /dev: the system's view of processes
    and devices, no place for files, where a name can also mean another folder to each
    process that looks (/proc/self/cwd is its working directory). */
bool isSystemPath (std::string_view path)
{
    for (const std::string_view top : { "/proc", "/sys", "/dev" })
        if (path.substr (0, top.size()) == top && (path.size() == top.size() || path[top.size()] == '/'))
            return true;

    return false;
}

/** The absolute path as the system resolves it, followed name by name and link by link,
    or nothing when the way passes through /proc, /sys or /dev. The names from the first
    that does not exist on are taken as they stand, as no link can lead them elsewhere.
    More links than the system follows, one it cannot read, or more names than namesLeft
    (which counts down) give nothing too. */
std::optional<std::string> resolveOutsideSystemFolders (std::string_view path, int& namesLeft)
{
    constexpr int maxLinks = 40; // the kernel's own limit for one path
    std::string resolved;        // without a trailing slash: empty is the root
    std::vector<std::pair<std::string, size_t>> pending { { std::string (path), 0 } }; // texts to walk, and how far
    auto links = 0;
    auto exists = true;

    while (! pending.empty())
    {
        auto& [text, position] = pending.back();

        if (position >= text.size())
        {
            pending.pop_back();
            continue;
        }

        if (--namesLeft < 0)
            return std::nullopt;

        const auto end = std::min (text.find ('/', position), text.size());
        const auto name = text.substr (position, end - position);
        position = end + 1;

        if (name.empty() || name == ".")
            continue;

        if (name == "..")
        {
            resolved.erase (std::min (resolved.rfind ('/'), resolved.size()));
            continue;
        }

        resolved += "/" + name;

        if (isSystemPath (resolved))
            return std::nullopt;

        struct stat info;

        if (! exists || ::lstat (resolved.c_str(), &info) != 0)
        {
            exists = false;
            continue;
        }

        if (! S_ISLNK (info.st_mode))
            continue;

        std::string target (PATH_MAX, '\0');
        const auto length = ::readlink (resolved.c_str(), target.data(), target.size());

        if (++links > maxLinks || length <= 0 || (size_t) length >= target.size())
            return std::nullopt;

        target.resize ((size_t) length);
        resolved.erase (target.front() == '/' ? 0 : resolved.rfind ('/'));
        pending.emplace_back (std::move (target), 0);
    }

    return resolved.empty() ? "/" : resolved;
}

/** The path as JUCE's File makes it of runs of slashes (each becomes one, but a leading
    pair before a name stays), in one pass: JUCE's own pass takes time growing with the
    square of a run's length. */
juce::String withSingleSlashes (std::string_view path)
{
    std::string result;
    result.reserve (path.size());

    if (path.substr (0, 2) == "//" && path.substr (2, 1) != "/")
    {
        result = "//";
        path.remove_prefix (2);
    }

    for (const auto c : path)
        if (c != '/' || result.empty() || result.back() != '/')
            result += c;

    return juce::String::fromUTF8 (result.data(), (int) result.size());
}

/** The most names that one lookup resolves, links followed, on its way to the folders it
    judges: a real one takes a few dozen. A settings file of lines naming long chains of
    links (40 of 4,000 bytes each) held an instance for seconds in the system's own
    resolution alone; past this count every further folder is none, so the lookup takes
    milliseconds whatever the links. */
constexpr int maxNamesResolved = 8192;

/** Whether the plug-in may keep files in this folder, judged by what its path resolves to:
    not the root of the file system, and not through /proc, /sys or /dev; and, when
    mustExist, an existing folder. */
bool isPlaceToWrite (const juce::File& folder, const std::optional<UntrustedFiles::FolderId>& root, int& namesLeft,
                     bool mustExist)
{
    const auto resolved = resolveOutsideSystemFolders (folder.getFullPathName().toRawUTF8(), namesLeft);

    if (! resolved.has_value())
        return false;

    const auto id = folderIdAt (resolved->c_str());
    return id.has_value() ? ! sameFolder (id, root) : ! mustExist;
}

/** The home folder as JUCE finds it, when the plug-in may keep files under it: its path
    UTF-8 (JUCE would overrun its buffer turning it into text), absolute (an empty or
    relative one is the host's working directory), one the system takes, without "." or
    ".." segments, and a place to write. None otherwise. */
juce::File usableHome (const std::optional<UntrustedFiles::FolderId>& root, int& namesLeft)
{
    std::vector<char> storage;
    const auto* home = homeBytes (storage);

    if (home == nullptr || home[0] != '/' || std::strlen (home) > maxPathBytes || ! isText (home) || hasDotSegment (home))
        return {};

    const juce::File folder (withSingleSlashes (home));
    return isPlaceToWrite (folder, root, namesLeft, false) ? folder : juce::File();
}

/** The line with each "$HOME" replaced by the home's path, left to right as String::replace
    does, in one pass. Nothing when that would make it longer than a whole settings file. */
std::optional<juce::String> replaceHome (const juce::String& line, const juce::String& home)
{
    constexpr std::string_view variable ("$HOME");
    const std::string_view text (line.toRawUTF8(), line.getNumBytesAsUTF8());
    const std::string_view homePath (home.toRawUTF8(), home.getNumBytesAsUTF8());
    std::string result;

    for (size_t start = 0;;)
    {
        const auto found = text.find (variable, start);
        result.append (text.substr (start, found - start));

        if (found == std::string_view::npos)
            break;

        if (result.size() + homePath.size() > (size_t) UntrustedFiles::maxUserDirsBytes)
            return std::nullopt;

        result.append (homePath);
        start = found + variable.size();
    }

    if (result.size() > (size_t) UntrustedFiles::maxUserDirsBytes)
        return std::nullopt;

    return juce::String::fromUTF8 (result.data(), (int) result.size());
}

/** The folder a settings value names, as JUCE reads it, when it is one the plug-in may keep
    files under: an absolute path or one in the home ("~", "~/..."), without "." or ".."
    segments, an existing folder and a place to write. JUCE would also take a relative
    path, or "~name", from the working directory. None otherwise. */
juce::File folderNamedBy (const juce::String& value, const std::optional<UntrustedFiles::FolderId>& root, int& namesLeft)
{
    const std::string_view path (value.toRawUTF8(), value.getNumBytesAsUTF8());
    const auto inHome = path == "~" || path.substr (0, 2) == "~/";

    if (! (path.substr (0, 1) == "/" || inHome) || path.size() > maxPathBytes || hasDotSegment (path))
        return {};

    const juce::File folder (withSingleSlashes (path));
    return isPlaceToWrite (folder, root, namesLeft, true) ? folder : juce::File();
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
    if (folder.getFullPathName().isEmpty())
        return std::nullopt;

    return folderIdAt (folder.getFullPathName().toRawUTF8());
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
    const auto root = folderIdOf (juce::File ("/"));
    auto namesLeft = maxNamesResolved;
    const auto home = usableHome (root, namesLeft);

    if (home == juce::File())
        return {};

    // JUCE's own lookup reads this file whole, splits it into lines all kept at once, and
    // puts the home in with String::replace, whose time grows with the cube of the "$HOME"s
    // in a line: a hostile file held an instance for minutes. This one reads it as JUCE
    // does, line by line, with the same String operations except that replace.
    const auto fallback = home.getChildFile (".config");

    if (! isPlaceToWrite (fallback, root, namesLeft, false))
        return {};

    const auto bytes = readFile (fallback.getChildFile ("user-dirs.dirs"), maxUserDirsBytes);

    if (! bytes.has_value() || ! Utf8Text::isStrict (static_cast<const char*> (bytes->getData()), bytes->getSize()))
        return fallback;

    juce::StringArray lines;
    lines.addLines (juce::String::createStringFromData (bytes->getData(), (int) bytes->getSize()));

    for (const auto& untrimmed : lines)
    {
        const auto line = untrimmed.trimStart();

        if (! line.startsWith ("XDG_CONFIG_HOME"))
            continue;

        if (const auto withHome = replaceHome (line, home.getFullPathName()))
        {
            const auto folder = folderNamedBy (withHome->fromFirstOccurrenceOf ("=", false, false).trim().unquoted(), root,
                                               namesLeft);

            if (folder != juce::File())
                return folder;
        }
    }

    return fallback;
}
} // namespace UntrustedFiles
