// The window with the home that the environment gives, as a host started from a shell or
// a service may pass it on.

#include "EditorTestSupport.h"

#include "editor/PluginEditor.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace morvane::test;

// The window's font look-up expands "~/.local/share": with HOME "~" or "~/x" JUCE's home
// look-up and its "~" expansion called each other until the stack ran out, and a relative
// or empty home is no home to JUCE. The font list is built once per process, so each home
// opens the window in a child process of its own, where a crash fails this test alone.
TEST (EditorWindowHome, OpensAndPaintsWhateverHomeTheEnvironmentGives)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    for (const std::string home : { "~", "~/x", "/../~/x", "Relative", "" })
    {
        SCOPED_TRACE ("HOME \"" + home + "\"");

        EXPECT_EXIT (
            {
                // As a host does: the framework leaves X errors to the application, and on a
                // bare server without a window manager some window hints name atoms that do
                // not exist.
                XSetErrorHandler ([] (::Display*, XErrorEvent*) { return 0; });

                const ScopedEnvironmentVariable variable ("HOME", home);
                ProcessorWithPresets fixture;
                GuipluginAudioProcessorEditor editor (*fixture.processor);
                editor.addToDesktop (0);
                editor.setVisible (true);
                deliverPendingMessages();

                const auto shot = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
                const auto shown = editor.isShowing() && editor.getPeer() != nullptr && shot.getWidth() == 491
                                   && editor.presetBox.getText() == "Default";
                std::fputs (shown ? "window shown\n" : "window not shown\n", stderr);
                std::_Exit (shown ? 0 : 1);
            },
            ::testing::ExitedWithCode (0), "window shown");
    }
}
