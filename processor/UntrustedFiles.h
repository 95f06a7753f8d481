#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

#include <sys/types.h>

/** The presets folder as people and other programs leave it: listed and read without
    trusting a name, a link or a file type.

    Names are bytes to Linux. JUCE's directory listing makes a String of each one as if it
    were UTF-8 and overruns that String's buffer when it is not, so names are checked
    (Utf8Text::isStrict) before any String or File is made of them, and those that fail
    are left out. Only regular files are read: a FIFO would block, a device never ends.

    Message thread (or the thread that creates the plug-in instance); no state.
*/
namespace UntrustedFiles
{
/** Far above any real preset (Morvane's own are under 1 KiB), far below anything that
    would strain a host's memory or take long to read. */
constexpr juce::int64 maxFileBytes = 16 * 1024 * 1024;

/** A folder as the file system knows it, links followed: two paths to one folder have
    the same identity. */
struct FolderId
{
    dev_t device;
    ino_t inode;

    bool operator< (const FolderId& other) const noexcept
    {
        return device != other.device ? device < other.device : inode < other.inode;
    }
};

struct Entry
{
    enum class Kind
    {
        file,   ///< a regular file
        folder, ///< a folder; id says which
        missing ///< a link to nothing (or to what cannot be looked at): the name alone
    };

    juce::File file;
    Kind kind;
    FolderId id;
};

/** What listFolder read of one folder. */
struct Listing
{
    std::vector<Entry> entries;
    size_t namesRead = 0; ///< every name read counts, also those left out
    bool complete = true; ///< false when the folder held more names than were read
};

/** The entries of folder in the order the system lists them, links followed, without
    "." and "..", names that are not UTF-8, and FIFOs, sockets and devices. At most
    maxNames names are read, so a huge folder costs no more than that. Nothing when the
    folder cannot be listed. */
Listing listFolder (const juce::File& folder, size_t maxNames);

/** The identity of folder, or nothing when it is not a folder (links followed). */
std::optional<FolderId> folderIdOf (const juce::File& folder);

/** The whole content of a regular file of at most maxBytes, read as it is now: a file
    that shrinks meanwhile gives what it still held, one that grows gives its first bytes.
    Nothing for a missing or unreadable file, anything that is not a regular file (checked
    on the opened file, which a FIFO or device never blocks) and a file larger than that. */
std::optional<juce::MemoryBlock> readFile (const juce::File& file, juce::int64 maxBytes = maxFileBytes);

/** Whether the file's path is UTF-8 as stored. A file dialog can answer with a path made
    of a name that is not: JUCE keeps such bytes as they are, and its String code reads
    past the end of them. */
bool hasTextPath (const juce::File& file);

/** The most of ~/.config/user-dirs.dirs that userApplicationDataFolder reads. Real ones
    are under 1 KiB (a comment and ten short lines); at this size the lookup takes
    milliseconds whatever the file holds. */
constexpr juce::int64 maxUserDirsBytes = 64 * 1024;

/** The user's application-data folder, as juce::File::userApplicationDataDirectory gives
    it: the first XDG_CONFIG_HOME line of ~/.config/user-dirs.dirs that names a folder,
    with "$HOME" replaced by the home, else "~/.config". Every instance looks it up, so
    this reads the file within bounded time and memory (up to maxUserDirsBytes of UTF-8
    text, a regular file; any other counts as none) and never leaves the home for the
    root of the file system, the system's own folders or the host's working directory,
    which JUCE's lookup can. A folder is judged by what its path resolves to, links
    followed one by one: it is no place to write when that is the root or when the way
    there passes through /proc, /sys or /dev (/proc/self/cwd is the working directory of
    whoever looks). Links to ordinary folders count as those folders, so the answer never
    depends on where the host was started.

    - there is no folder (an empty File) when the home (HOME or, without it, the home in
      the user database) is missing, empty, relative, not UTF-8, longer than the system
      takes, has "." or ".." segments, or is no place to write, and none when "~/.config"
      is no place to write;
    - a line names no folder when its value is relative, "~name", has "." or ".."
      segments, is longer than the system takes, is not an existing folder or is no place
      to write, and none does once the lookup has followed 8,192 names of these paths
      (real ones take a few dozen; chains of long links took the system seconds).

    JUCE reads no XDG_CONFIG_HOME environment variable here, nor does this. */
juce::File userApplicationDataFolder();
} // namespace UntrustedFiles
