#pragma once

/** The parameter IDs, used everywhere by name. Hosts derive their parameter IDs from
    these exact strings and store automation under them, so none of them may change,
    the capital R and the blank of "poweR power" included. */
namespace ParameterIDs
{
inline constexpr const char* highBand = "highband";
inline constexpr const char* lowBand = "lowband";
inline constexpr const char* preDrive = "predrive";
inline constexpr const char* postGain = "postgain";
inline constexpr const char* driveType = "drivetype";
inline constexpr const char* power = "poweR power";
inline constexpr const char* oversampling = "os";
} // namespace ParameterIDs

/** The two preset properties on the root of the state tree. */
namespace PresetPropertyIDs
{
inline constexpr const char* currentPreset = "Current_Selected_Preset";
inline constexpr const char* presetModified = "Preset_Has_Been_Modified";
} // namespace PresetPropertyIDs
