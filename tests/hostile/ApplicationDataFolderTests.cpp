// The user's application-data folder, where every instance keeps its presets, as the
// user's own settings leave it: ~/.config/user-dirs.dirs huge, full of "$HOME"s, not text,
// a FIFO or naming relative folders, and homes that are empty, relative or the root, or
// reach the working directory, the root or the system's folders through /proc or links.
// The lookup must stay bounded, give JUCE's answer for every ordinary file and never
// create anything outside a real home.

#include "HostileTestSupport.h"
#include "processor/UntrustedFiles.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <iterator>
#include <string>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace morvane::hostile
{
namespace
{
using morvane::test::ScopedEnvironmentVariable;

std::string pathOf (const juce::File& file)
{
    return file.getFullPathName().toStdString();
}

std::string repeated (const std::string& text, size_t count)
{
    std::string result;
    result.reserve (text.size() * count);

    for (size_t i = 0; i < count; ++i)
        result += text;

    return result;
}

/** Makes the working directory a folder of the test's own for its lifetime, so that a
    relative path taken from it would show there. */
class ScopedWorkingDirectory
{
public:
    explicit ScopedWorkingDirectory (const juce::File& folder)
    {
        folder.setAsCurrentWorkingDirectory();
    }

    ~ScopedWorkingDirectory() { previous.setAsCurrentWorkingDirectory(); }

private:
    const juce::File previous = juce::File::getCurrentWorkingDirectory();

    JUCE_DECLARE_NON_COPYABLE (ScopedWorkingDirectory)
};

class ApplicationDataFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (config.createDirectory() && elsewhere.createDirectory() && absolute.createDirectory());
        ASSERT_TRUE (workingDirectory.getChildFile ("Relative").createDirectory());
    }

    /** Replaces the settings file with these bytes, or removes it for none. */
    void writeSettings (const std::optional<std::string>& content)
    {
        ::unlink (settings.c_str());

        if (content.has_value())
        {
            ASSERT_TRUE (test::writeBytesAtPath (settings, juce::MemoryBlock (content->data(), content->size())));
        }
    }

    TemporaryFolder temporary;
    const juce::File home = temporary.get().getChildFile ("Home");
    const juce::File config = home.getChildFile (".config");
    const juce::File elsewhere = home.getChildFile ("Elsewhere");
    const juce::File absolute = temporary.get().getChildFile ("Absolute");
    const juce::File workingDirectory = temporary.get().getChildFile ("Working");
    const std::string settings = pathOf (config.getChildFile ("user-dirs.dirs"));
};

// The files people have: none, the one xdg-user-dirs writes, and XDG_CONFIG_HOME lines in
// the forms JUCE reads. JUCE's own lookup is quick on all of them, so its answer is checked.
TEST_F (ApplicationDataFolder, OrdinaryFilesGiveJucesAnswer)
{
    const std::string written = "# This file is written by xdg-user-dirs-update\n"
                                "# If you want to change or add directories, just edit the line you're\n"
                                "# interested in. All local changes will be retained on the next run.\n"
                                "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"
                                "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n"
                                "XDG_MUSIC_DIR=\"$HOME/Music\"\n";

    const auto unicode = home.getChildFile (juce::CharPointer_UTF8 ("R\xc3\xa9glages \xe2\x99\xab"));
    ASSERT_TRUE (unicode.createDirectory());

    struct Case
    {
        const char* name;
        std::optional<std::string> settings;
        juce::File expected;
        std::string homeSuffix = {};
    };

    const Case cases[] = {
        { "no file", std::nullopt, config },
        { "empty", "", config },
        { "as xdg-user-dirs writes it", written, config },
        { "quoted, from the home", written + "XDG_CONFIG_HOME=\"$HOME/Elsewhere\"\n", elsewhere },
        { "absolute, unquoted", "XDG_CONFIG_HOME=" + pathOf (absolute) + "\n", absolute },
        { "single quotes, spaces, CRLF", "  XDG_CONFIG_HOME = '$HOME/Elsewhere'  \r\nXDG_MUSIC_DIR=x\r\n", elsewhere },
        { "a missing folder, then one", "XDG_CONFIG_HOME=\"$HOME/Missing\"\nXDG_CONFIG_HOME=\"$HOME/Elsewhere\"\n", elsewhere },
        { "a comment is no setting", "# XDG_CONFIG_HOME=\"$HOME/Elsewhere\"\n", config },
        { "byte order mark, no final newline", "\xef\xbb\xbfXDG_CONFIG_HOME=\"$HOME/Elsewhere\"", elsewhere },
        { "from the home with a tilde", "XDG_CONFIG_HOME=~/Elsewhere\n", elsewhere },
        { "trailing and doubled slashes", "XDG_CONFIG_HOME=\"$HOME//Elsewhere/\"\n", elsewhere },
        { "a leading pair of slashes, kept", "XDG_CONFIG_HOME=/" + pathOf (absolute) + "\n", juce::File ("/" + pathOf (absolute)) },
        { "a leading run of slashes", "XDG_CONFIG_HOME=///" + pathOf (absolute) + "//\n", absolute },
        { "home with a trailing slash", "XDG_CONFIG_HOME=\"$HOME/Elsewhere\"\n", elsewhere, "/" },
        { "non-ASCII folder", "XDG_CONFIG_HOME=\"$HOME/R\xc3\xa9glages \xe2\x99\xab\"\n", unicode },
        { "a longer name that starts alike", "XDG_CONFIG_HOMES=\"$HOME/Elsewhere\"\n", elsewhere },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        writeSettings (c.settings);
        const ScopedEnvironmentVariable homeVariable ("HOME", pathOf (home) + c.homeSuffix);

        const auto found = UntrustedFiles::userApplicationDataFolder();
        EXPECT_EQ (found.getFullPathName(), c.expected.getFullPathName());
        EXPECT_EQ (found.getFullPathName(),
                   juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getFullPathName());
    }
}

// Files that held an instance for minutes (JUCE's lookup grows with the size and with the
// cube of the "$HOME"s in a line, and the system's resolution of lines naming long chains
// of links took seconds), that are no text file, or whose lines name a folder that is no
// place to write: relative (JUCE takes it from the working directory), empty, the root,
// or climbing out of it. Each gives the folder of the first line that names a real one,
// else "~/.config".
TEST_F (ApplicationDataFolder, HostileFilesAreReadWithinBoundsAndNameOnlyRealFolders)
{
    const auto cap = (size_t) UntrustedFiles::maxUserDirsBytes;
    const std::string line = "XDG_CONFIG_HOME=\"$HOME/Elsewhere\"\n";
    const auto thenElsewhere = [&line] (const std::string& first) { return first + "\n" + line; };

    struct Case
    {
        const char* name;
        std::function<std::string()> settings;
        juce::File expected;
    };

    const Case cases[] = {
        { "16 MiB of newlines", [] { return std::string (16 * 1024 * 1024, '\n'); }, config },
        { "newlines up to the cap, then the line", [&] { return std::string (cap - line.size(), '\n') + line; }, elsewhere },
        { "one byte over the cap", [&] { return std::string (cap - line.size() + 1, '\n') + line; }, config },
        { "20,000 $HOMEs in one line", [] { return "XDG_CONFIG_HOME=\"" + repeated ("$HOME", 20000); }, config },
        { "$HOMEs up to the cap", [&] { return thenElsewhere ("XDG_CONFIG_HOME=\"" + repeated ("$HOME", (cap - 100) / 5)); }, elsewhere },
        { "not UTF-8", [&] { return line + "# \xc0\x80\n"; }, config },
        { "relative", [&] { return thenElsewhere ("XDG_CONFIG_HOME=Relative"); }, elsewhere },
        { "empty", [&] { return thenElsewhere ("XDG_CONFIG_HOME=\"\""); }, elsewhere },
        { "the root", [] { return std::string ("XDG_CONFIG_HOME=/\n"); }, config },
        { "the root, with two slashes", [] { return std::string ("XDG_CONFIG_HOME=//\n"); }, config },
        { "climbing out of the root", [] { return std::string ("XDG_CONFIG_HOME=/../\nXDG_CONFIG_HOME=/tmp/./..\n"); }, config },
        { "climbing out of the home", [] { return std::string ("XDG_CONFIG_HOME=~/../Relative/\n"); }, config },
        { "another user's home", [] { return std::string ("XDG_CONFIG_HOME=~root/\n"); }, config },
        { "longer than a path", [&] { return thenElsewhere ("XDG_CONFIG_HOME=" + std::string (PATH_MAX, '/') + "tmp"); }, elsewhere },
        { "lines of slashes up to the cap", [&] { return repeated ("XDG_CONFIG_HOME=" + std::string (4000, '/') + "x\n", cap / 4020); }, config },
        // Past its count of names resolved the lookup takes no further line.
        { "a chain of 40 long links, then a real folder", [&] { return thenElsewhere ("XDG_CONFIG_HOME=$HOME/L0"); }, config },
        { "chains up to the cap", [&] { return repeated ("XDG_CONFIG_HOME=$HOME/L0\n", cap / 25); }, config },
    };

    // L0 leads to L1 through 800 "d/../", and so on; L39 is the root: as long a way as the
    // system follows for one path.
    ASSERT_TRUE (home.getChildFile ("d").createDirectory());
    for (int i = 0; i < 40; ++i)
    {
        const auto target = i < 39 ? repeated ("d/../", 800) + "L" + std::to_string (i + 1) : std::string ("/");
        ASSERT_EQ (::symlink (target.c_str(), (pathOf (home) + "/L" + std::to_string (i)).c_str()), 0);
    }

    const ScopedEnvironmentVariable homeVariable ("HOME", pathOf (home));
    const ScopedWorkingDirectory working (workingDirectory);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        writeSettings (c.settings());
        EXPECT_EQ (UntrustedFiles::userApplicationDataFolder().getFullPathName(), c.expected.getFullPathName());
    }

    // One that never ends: a FIFO, which JUCE's lookup would block on.
    writeSettings (std::nullopt);
    ASSERT_EQ (::mkfifo (settings.c_str(), 0600), 0);
    EXPECT_EQ (UntrustedFiles::userApplicationDataFolder(), config);
}

// Lines naming a folder that is no place to write once resolved: the host's working
// directory or what lies in it (through /proc, whatever the host was started in), the
// root, or the system's own folders, spelled so or reached through a link. Each falls
// back to the next line, then to "~/.config", and an instance writes nothing there.
TEST_F (ApplicationDataFolder, LinesThatResolveToNoPlaceToWriteNameNoFolder)
{
    for (const auto& [name, target] : { std::pair ("ToWorking", "/proc/self/cwd"), std::pair ("ToRoot", "/"),
                                        std::pair ("ToShm", "/dev/shm"), std::pair ("ToProc", "/proc/self") })
        ASSERT_EQ (::symlink (target, pathOf (home.getChildFile (name)).c_str()), 0);

    const std::string values[] = {
        "/proc/self/cwd",
        "/proc/self/cwd/Relative",
        "/proc/" + std::to_string (::getpid()) + "/cwd",
        "/proc/self/root",
        "/proc/self/root" + pathOf (absolute),
        "$HOME/ToWorking",
        "~/ToWorking",
        "$HOME/ToProc/cwd",
        "$HOME/ToRoot",
        "$HOME/ToShm",
        "/dev",
        "/dev/shm",
        "/sys/fs",
    };

    const ScopedEnvironmentVariable homeVariable ("HOME", pathOf (home));
    const ScopedWorkingDirectory working (workingDirectory);
    const juce::File untouched[] = { juce::File ("/Hollowmere"), juce::File ("/dev/Hollowmere"),
                                     juce::File ("/dev/shm/Hollowmere"), absolute.getChildFile ("Hollowmere") };
    bool existedBefore[std::size (untouched)];

    for (size_t i = 0; i < std::size (untouched); ++i)
        existedBefore[i] = untouched[i].exists();

    for (const auto& value : values)
    {
        for (const auto& [next, expected] : { std::pair (std::string(), config),
                                              std::pair (std::string ("XDG_CONFIG_HOME=\"$HOME/Elsewhere\"\n"), elsewhere) })
        {
            SCOPED_TRACE (value + (next.empty() ? "" : ", then a real folder"));
            writeSettings ("XDG_CONFIG_HOME=\"" + value + "\"\n" + next);
            EXPECT_EQ (pathOf (UntrustedFiles::userApplicationDataFolder()), pathOf (expected));

            const GuipluginAudioProcessor instance;
            EXPECT_TRUE (expected.getChildFile ("Hollowmere/Presets/Morvane/Default.rcp").existsAsFile());
        }
    }

    EXPECT_EQ (workingDirectory.findChildFiles (juce::File::findFilesAndDirectories, true).size(), 1) << "only Relative";

    for (size_t i = 0; i < std::size (untouched); ++i)
        EXPECT_EQ (untouched[i].exists(), existedBefore[i]) << untouched[i].getFullPathName();
}

// Links to ordinary folders are followed as ever: a home reached through a link (many
// systems link /home elsewhere) or that is one, a home that is the host's working
// directory (a host started in the home), a "~/.config" that is a link, and a line
// naming a link. The presets land in the folder linked to.
TEST_F (ApplicationDataFolder, LinksToOrdinaryFoldersKeepTheirPresets)
{
    const auto linkedTemporary = temporary.get().getChildFile ("Linked");
    const auto homeLink = temporary.get().getChildFile ("HomeLink");
    const auto linkedConfigHome = temporary.get().getChildFile ("LinkedConfigHome");
    ASSERT_EQ (::symlink (pathOf (temporary.get()).c_str(), pathOf (linkedTemporary).c_str()), 0);
    ASSERT_EQ (::symlink (pathOf (home).c_str(), pathOf (homeLink).c_str()), 0);
    ASSERT_TRUE (linkedConfigHome.createDirectory());
    ASSERT_EQ (::symlink (pathOf (absolute).c_str(), pathOf (linkedConfigHome.getChildFile (".config")).c_str()), 0);
    ASSERT_EQ (::symlink (pathOf (absolute).c_str(), pathOf (home.getChildFile ("ToAbsolute")).c_str()), 0);

    struct Case
    {
        const char* name;
        juce::File home;
        std::optional<std::string> settings;
        juce::File expected;
        juce::File holder; ///< where the presets really are
        juce::File workingDirectory;
    };

    const Case cases[] = {
        { "a home below a link", linkedTemporary.getChildFile ("Home"), std::nullopt,
          linkedTemporary.getChildFile ("Home/.config"), config, workingDirectory },
        { "a home that is a link", homeLink, std::nullopt, homeLink.getChildFile (".config"), config, workingDirectory },
        { "a home that is the working directory", home, std::nullopt, config, config, home },
        { "a link that is the working directory", homeLink, std::nullopt, homeLink.getChildFile (".config"), config, home },
        { "a .config that is a link", linkedConfigHome, std::nullopt, linkedConfigHome.getChildFile (".config"),
          absolute, workingDirectory },
        { "a line naming a link", home, "XDG_CONFIG_HOME=\"$HOME/ToAbsolute\"\n", home.getChildFile ("ToAbsolute"),
          absolute, workingDirectory },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        writeSettings (c.settings);
        const ScopedEnvironmentVariable homeVariable ("HOME", pathOf (c.home));
        const ScopedWorkingDirectory working (c.workingDirectory);
        EXPECT_EQ (pathOf (UntrustedFiles::userApplicationDataFolder()), pathOf (c.expected));

        const GuipluginAudioProcessor instance;
        EXPECT_TRUE (c.holder.getChildFile ("Hollowmere/Presets/Morvane/Default.rcp").existsAsFile());
        ASSERT_TRUE (c.holder.getChildFile ("Hollowmere").deleteRecursively());
    }
}

// A home that is no place to write gives no presets folder: an instance then writes
// nothing, neither at the root (JUCE's "~" of an empty home), nor in the host's working
// directory (a relative one, or one that resolves to it through /proc), nor among the
// system's own folders.
TEST_F (ApplicationDataFolder, HomesThatAreNoPlaceToWriteGiveNone)
{
    const auto linkedConfigHome = temporary.get().getChildFile ("LinkedConfigHome");
    ASSERT_TRUE (linkedConfigHome.createDirectory());
    ASSERT_EQ (::symlink ("/proc/self/cwd", pathOf (linkedConfigHome.getChildFile (".config")).c_str()), 0);
    ASSERT_EQ (::symlink ("/proc/self/cwd", pathOf (temporary.get().getChildFile ("ToWorking")).c_str()), 0);
    ASSERT_EQ (::symlink ("/", pathOf (temporary.get().getChildFile ("ToRoot")).c_str()), 0);
    ASSERT_EQ (::symlink ("/dev", pathOf (temporary.get().getChildFile ("ToDev")).c_str()), 0);

    const std::string homes[] = {
        "",
        "Relative",
        "./Relative",
        "/",
        "//",
        pathOf (temporary.get()) + "/../..",
        pathOf (home) + "/.",
        "~", // JUCE's "~" looks the home up again, and again, until the stack runs out
        "/" + std::string (PATH_MAX, 'h'),
        "/proc/self/cwd",
        "/proc/self/root",
        "/proc/" + std::to_string (::getpid()) + "/cwd",
        "/proc/thread-self/cwd/",
        pathOf (temporary.get().getChildFile ("ToWorking")),
        pathOf (temporary.get().getChildFile ("ToRoot")),
        pathOf (temporary.get().getChildFile ("ToDev")),
        pathOf (linkedConfigHome), // whose .config is the working directory
        "/dev",
        "/dev/shm",
        "/sys",
        "/proc",
    };

    const ScopedWorkingDirectory working (workingDirectory);
    const juce::File atRoot[] = { juce::File ("/.config/Hollowmere"), juce::File ("/Hollowmere"),
                                  juce::File ("/dev/.config"), juce::File ("/dev/shm/.config"),
                                  juce::File ("/sys/.config") };
    bool existedAtRoot[std::size (atRoot)];

    for (size_t i = 0; i < std::size (atRoot); ++i)
        existedAtRoot[i] = atRoot[i].exists();

    for (const auto& value : homes)
    {
        SCOPED_TRACE ("HOME \"" + value.substr (0, 80) + "\"");
        const ScopedEnvironmentVariable homeVariable ("HOME", value);
        EXPECT_EQ (pathOf (UntrustedFiles::userApplicationDataFolder()), "");

        const GuipluginAudioProcessor instance;
        EXPECT_EQ (instance.apvts->state["Current_Selected_Preset"].toString(), "Default");
    }

    EXPECT_EQ (workingDirectory.findChildFiles (juce::File::findFilesAndDirectories, true).size(), 1) << "only Relative";

    for (size_t i = 0; i < std::size (atRoot); ++i)
        EXPECT_EQ (atRoot[i].exists(), existedAtRoot[i]) << atRoot[i].getFullPathName();

    // A real home still takes its presets, created on first use.
    const ScopedEnvironmentVariable homeVariable ("HOME", pathOf (home));
    const GuipluginAudioProcessor instance;
    EXPECT_TRUE (config.getChildFile ("Hollowmere/Presets/Morvane/Default.rcp").existsAsFile());
}

// JUCE's own home look-up, which "~" in any path reaches (the window's font look-up
// among them): a home it would not read as absolute is none, as one that is not UTF-8 is.
// HOME "~" made the look-up call itself through the "~" expansion until the stack ran out.
TEST (JuceHomeFolder, IsNoneUnlessItsPathIsAbsolute)
{
    const std::pair<std::string, juce::String> cases[] = {
        { "~", "" },
        { "~/x", "" },
        { "/../~/x", "" }, // its ".." leaves "~/x"
        { "/../x", "" },
        { "Relative", "" },
        { "./Relative", "" },
        { "", "" },
        { "/home/someone/", "/home/someone" },
        { "/home//someone", "/home/someone" },
        { "/home/./someone", "/home/someone" },
        { "/home/../~", "/~" },
    };

    for (const auto& [home, expected] : cases)
    {
        SCOPED_TRACE ("HOME \"" + home + "\"");
        const ScopedEnvironmentVariable homeVariable ("HOME", home);
        EXPECT_EQ (juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName(), expected);
    }
}
} // namespace
} // namespace morvane::hostile
