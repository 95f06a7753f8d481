#include "EditorTestSupport.h"

#include "HostedPlugin.h"

#include <EmbeddedResources.h>
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>

using namespace morvane::test;

namespace
{
juce::File builtBundle()
{
    // The build passes the binary inside the bundle: Morvane.vst3/Contents/<arch>/Morvane.so.
    return juce::File (MORVANE_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory();
}

/** What the screen shows inside a window, read back from the X server: a real
    screenshot, children of other toolkits (the plug-in's own window) included. */
juce::Image grabFromScreen (juce::ComponentPeer& peer, int width, int height)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return {};

    const auto window = (::Window) (juce::pointer_sized_uint) peer.getNativeHandle();
    const auto root = DefaultRootWindow (display);

    int x = 0, y = 0;
    ::Window child = 0;
    XTranslateCoordinates (display, window, root, 0, 0, &x, &y, &child);

    juce::Image result;

    if (auto* image = XGetImage (display, root, x, y, (unsigned int) width, (unsigned int) height, AllPlanes, ZPixmap))
    {
        result = juce::Image (juce::Image::RGB, width, height, false);

        const auto channel = [] (unsigned long pixel, unsigned long mask)
        {
            int shift = 0;
            while (mask != 0 && (mask & 1) == 0)
            {
                mask >>= 1;
                ++shift;
            }
            return (juce::uint8) (((pixel >> shift) & mask) * 255 / juce::jmax (1ul, mask));
        };

        for (int py = 0; py < height; ++py)
            for (int px = 0; px < width; ++px)
            {
                const auto pixel = XGetPixel (image, px, py);
                result.setPixelAt (px, py, juce::Colour (channel (pixel, image->red_mask),
                                                         channel (pixel, image->green_mask),
                                                         channel (pixel, image->blue_mask)));
            }

        XDestroyImage (image);
    }

    XCloseDisplay (display);
    return result;
}

/** The plug-in instance writes a default preset into the user's application-data
    folder, which it finds through HOME: the test gives it a home of its own. */
struct TemporaryHome
{
    TemporaryFolder folder;
    ScopedEnvironmentVariable home { "HOME", folder.get().getFullPathName().toStdString() };
};
} // namespace

TEST (HostedEditor, OpensAsAWindowShowingTheBackground)
{
    TemporaryHome home;

    // As a host does: the framework leaves X errors to the application, and on a bare
    // server without a window manager some window hints name atoms that do not exist.
    const auto previousHandler = XSetErrorHandler ([] (::Display*, XErrorEvent*) { return 0; });

    juce::String error;
    auto plugin = morvane::host::HostedPlugin::load (builtBundle(), error);
    ASSERT_NE (plugin, nullptr) << error;
    EXPECT_TRUE (home.folder.get().getChildFile (".config/Hollowmere/Presets/Morvane/Default.rcp").existsAsFile())
        << "the instance's presets go to the temporary home";

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->getInstance().createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 491);
    EXPECT_EQ (editor->getHeight(), 549);

    editor->setTopLeftPosition (40, 30);
    editor->addToDesktop (0);
    editor->setVisible (true);
    editor->toFront (false);

    auto* peer = editor->getPeer();
    ASSERT_NE (peer, nullptr);

    // The picture as the window draws it, to compare where no control covers it.
    auto expected = makeCanvas (491, 549);
    {
        juce::Graphics g (expected);
        g.fillAll (juce::Colour (0xff323e44));
        g.drawImage (juce::ImageCache::getFromMemory (EmbeddedResources::backgroundImage,
                                                      EmbeddedResources::backgroundImageSize),
                     0, 0, 491, 549, 0, 0, 600, 670);
    }

    const auto matchingShare = [&expected] (const juce::Image& shot)
    {
        int compared = 0, matching = 0;
        for (auto area : { juce::Rectangle<int> (0, 0, 60, 120), juce::Rectangle<int> (440, 0, 51, 200),
                           juce::Rectangle<int> (0, 450, 60, 99), juce::Rectangle<int> (230, 140, 70, 300) })
        {
            for (int y = area.getY(); y < area.getBottom(); y += 2)
                for (int x = area.getX(); x < area.getRight(); x += 2)
                {
                    const auto a = shot.getPixelAt (x, y);
                    const auto b = expected.getPixelAt (x, y);
                    ++compared;
                    matching += (std::abs (a.getRed() - b.getRed()) <= 3 && std::abs (a.getGreen() - b.getGreen()) <= 3
                                 && std::abs (a.getBlue() - b.getBlue()) <= 3) ? 1 : 0;
                }
        }
        return (double) matching / (double) compared;
    };

    // Mapping the window and painting both sides take a moment, longer on a busy machine.
    juce::Image shot;
    for (int attempt = 0; attempt < 50; ++attempt)
    {
        runMessageLoopFor (200);
        shot = grabFromScreen (*peer, editor->getWidth(), editor->getHeight());

        if (! shot.isValid() || matchingShare (shot) > 0.95)
            break;
    }

    ASSERT_TRUE (shot.isValid()) << "no X display";
    EXPECT_EQ (shot.getWidth(), 491);
    EXPECT_EQ (shot.getHeight(), 549);
    EXPECT_GT (matchingShare (shot), 0.95) << "share of pixels that match the background";

    // MORVANE_SCREENSHOT=<path> keeps the picture (docs/screenshot.png comes from here).
    if (const char* path = std::getenv ("MORVANE_SCREENSHOT"))
    {
        juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (path));
        file.deleteFile();
        juce::FileOutputStream stream (file);
        juce::PNGImageFormat().writeImageToStream (shot, stream);
    }

    editor.reset();
    runMessageLoopFor (100);
    XSetErrorHandler (previousHandler);
}
