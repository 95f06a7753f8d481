// Creating an instance, as a host's plug-in scan does, over user-dirs.dirs files as users
// and other tools may leave them, next to the application-data folder lookup alone (which
// reads that file). An instance is made and destroyed per iteration.

#include "processor/PluginProcessor.h"
#include "processor/UntrustedFiles.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace
{
std::string repeated (const std::string& text, size_t count)
{
    std::string result;

    for (size_t i = 0; i < count; ++i)
        result += text;

    return result;
}

struct Settings
{
    const char* name;
    std::string content;
    std::function<void (const juce::File& home)> prepare = {};
};

/** Links L0 to L38 in the home, each leading to the next through 800 "d/../" (4,000
    bytes, about the longest a link holds), and L39 to the root: as long a way as the
    system follows for one path, every step of it a name to look at. */
void makeLinkChain (const juce::File& home)
{
    home.getChildFile ("d").createDirectory();
    const auto link = [&home] (int index) { return home.getChildFile ("L" + juce::String (index)).getFullPathName(); };

    for (int i = 0; i <= 39; ++i)
    {
        const auto target = i < 39 ? repeated ("d/../", 800) + "L" + std::to_string (i + 1) : std::string ("/");

        if (::symlink (target.c_str(), link (i).toRawUTF8()) != 0)
            throw std::runtime_error ("cannot make the link chain");
    }
}

const std::vector<Settings>& settingsCases()
{
    static const std::vector<Settings> cases {
        { "ordinary", "# This file is written by xdg-user-dirs-update\n"
                      "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"
                      "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\nXDG_MUSIC_DIR=\"$HOME/Music\"\n"
                      "XDG_PICTURES_DIR=\"$HOME/Pictures\"\nXDG_VIDEOS_DIR=\"$HOME/Videos\"\n" },
        { "newlines-64KiB", std::string (64 * 1024, '\n') },
        { "newlines-1MiB", std::string (1024 * 1024, '\n') },
        { "newlines-16MiB", std::string (16 * 1024 * 1024, '\n') },
        { "home-x2000", "XDG_CONFIG_HOME=\"" + repeated ("$HOME", 2000) },
        { "home-x5000", "XDG_CONFIG_HOME=\"" + repeated ("$HOME", 5000) },
        { "home-x13000", "XDG_CONFIG_HOME=\"" + repeated ("$HOME", 13000) },
        { "home-x20000", "XDG_CONFIG_HOME=\"" + repeated ("$HOME", 20000) },
        { "slashes-16x4000", repeated ("XDG_CONFIG_HOME=" + std::string (4000, '/') + "x\n", 16) },
        { "short-lines-64KiB", repeated ("XDG_CONFIG_HOME=/x\n", 64 * 1024 / 19) },
        { "link-chains-64KiB", repeated ("XDG_CONFIG_HOME=\"$HOME/L0\"\n", 64 * 1024 / 27), makeLinkChain },
    };

    return cases;
}

/** A home of the benchmark's own holding the case's settings file, set as HOME while the
    benchmark runs. */
class BenchHome
{
public:
    explicit BenchHome (const Settings& settings)
    {
        folder.getChildFile (".config").createDirectory();
        folder.getChildFile (".config/user-dirs.dirs").replaceWithData (settings.content.data(), settings.content.size());

        if (settings.prepare)
            settings.prepare (folder);

        if (const char* existing = std::getenv ("HOME"))
            previous = existing;

        ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~BenchHome()
    {
        ::setenv ("HOME", previous.c_str(), 1);
        std::error_code error;
        std::filesystem::remove_all (folder.getFullPathName().toStdString(), error);
    }

private:
    const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getNonexistentChildFile ("morvane-instance-bench-", "", false);
    std::string previous;
};

void createInstance (benchmark::State& state, size_t index)
{
    const BenchHome home (settingsCases()[index]);

    for (auto _ : state)
    {
        GuipluginAudioProcessor instance;
        benchmark::DoNotOptimize (&instance);
    }
}

void lookUpFolder (benchmark::State& state, size_t index)
{
    const BenchHome home (settingsCases()[index]);

    for (auto _ : state)
        benchmark::DoNotOptimize (UntrustedFiles::userApplicationDataFolder());
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);

    for (size_t i = 0; i < settingsCases().size(); ++i)
    {
        const std::string name = settingsCases()[i].name;
        benchmark::RegisterBenchmark (("Instance/" + name).c_str(), [i] (benchmark::State& s) { createInstance (s, i); })
            ->Unit (benchmark::kMillisecond);
        benchmark::RegisterBenchmark (("Lookup/" + name).c_str(), [i] (benchmark::State& s) { lookUpFolder (s, i); })
            ->Unit (benchmark::kMicrosecond);
    }

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
