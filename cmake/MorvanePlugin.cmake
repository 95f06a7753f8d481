# The VST3 plug-in: its own copy of the JUCE modules with the plug-in client, and the
# project's code from morvane_plugin_code. It must not link morvane_juce, which would
# put a second JUCE into the shared object.

juce_add_plugin(Morvane
    FORMATS VST3
    PRODUCT_NAME "Morvane"
    COMPANY_NAME "Hollowmere"
    COMPANY_WEBSITE "https://hollowmere.example.com"
    COMPANY_EMAIL ""
    PLUGIN_MANUFACTURER_CODE Manu
    PLUGIN_CODE Morv
    VERSION 1.01
    VST3_CATEGORIES Fx
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    COPY_PLUGIN_AFTER_BUILD FALSE)

# Hosts store automation under VST3 parameter IDs hashed from the ID strings, with
# bit 31 cleared; both settings are the client's defaults, pinned here so they stay.
target_compile_definitions(Morvane
    PUBLIC
        ${MORVANE_JUCE_DEFINITIONS}
        ${MORVANE_FFTW_DEFINITIONS}
        JUCE_FORCE_USE_LEGACY_PARAM_IDS=0
        JUCE_USE_STUDIO_ONE_COMPATIBLE_PARAMETERS=1)

list(TRANSFORM MORVANE_JUCE_MODULES PREPEND "juce::" OUTPUT_VARIABLE morvane_plugin_juce_modules)

# The project's objects go into the plug-in's own archive, beside the JUCE modules they
# call: the linker rescans one archive until nothing more resolves, but would not go
# back to it for symbols that a later archive needs.
target_sources(Morvane PRIVATE
    $<TARGET_OBJECTS:morvane_plugin_code>
    $<TARGET_OBJECTS:morvane_core>
    $<TARGET_OBJECTS:morvane_binary_data>)

target_link_libraries(Morvane
    PRIVATE
        juce::juce_audio_plugin_client
        ${morvane_plugin_juce_modules}
    PUBLIC
        juce::juce_recommended_config_flags)

# JUCE links the bundle with --no-undefined already; tests/processor checks the result
# with ldd -r. MORVANE_VST3_BUNDLE_DIR (set in processor/) names this bundle's folder.
