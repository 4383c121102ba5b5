#pragma once
// What the ten option boxes show for a profile and what a choice in them
// writes into the profile's settings section. The option panel and the
// settings editor fill their boxes from these and write through them.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "profiles/ini_file.h"
#include "profiles/profile_format.h"
#include "profiles/settings_file.h"

namespace tavo {

// The box shows an entry; -1 shows none (an editable box then shows Text).
struct TBoxContents {
  bool Filled = false;  // the format file gave a list
  std::vector<std::string> Items;
  int Selected = -1;
  std::string Text;
};

inline constexpr int kZoomEntryCount = 3;

struct TOptionBoxes {
  std::array<TBoxContents, kOptionListCount> Lists;  // by TOptionList
  bool ZoomFilled = true;  // false when "paraZoom" is "null" or empty
  int Zoom = -1;
  // The encoder boxes have entries: their group is enabled.
  bool VideoEnabled = false;
  bool AudioEnabled = false;

  const TBoxContents& List(TOptionList list) const { return Lists[list]; }
};

// Frame size, both bit rates and the sample rate accept typed text.
bool IsEditableList(TOptionList list);
bool IsVideoList(TOptionList list);

// "paraZoom" for zoom entries 0 to 3 ("full", "lbox", "pan", "center");
// empty for any other position. ZoomPosition is the reverse, -1 when unknown.
std::string ZoomParameter(int position);
int ZoomPosition(std::string_view parameter);

// The option panel's boxes for a profile. Values the settings do not hold
// show what a conversion would use: the profile's default choice.
TOptionBoxes PanelBoxes(const TIniFile& settings, const TProfileFormat& format);
// The settings editor's boxes when it is shown: a stored position of -1
// (typed text) falls back to the stored text.
TOptionBoxes EditorBoxesOnShow(const TIniFile& settings, const TProfileFormat& format);
// The settings editor's boxes after another profile is chosen in its list:
// stored positions only, so typed text shows an empty box.
TOptionBoxes EditorBoxesOnSwitch(const TIniFile& settings, const TProfileFormat& format);
// The profile's default positions from the format file; the zoom a profile
// has before one is chosen (letterbox).
TOptionBoxes DefaultBoxes(const TProfileFormat& format);

struct TSettingWrite {
  std::string Key;
  std::string Value;
};
using TSettingWrites = std::vector<TSettingWrite>;

struct TChoiceWrites {
  TSettingWrites Writes;
  // A volume entry without a number: the conversion error to report.
  std::string ConversionError;
};

// What choosing `entry` at `position` (-1: typed text) writes: the "i" key,
// then the "para" value (the text itself, or its mapping for encoders,
// channels and volumes; nothing when the entry has no mapping), and the
// profile's H.264 extras with the H.264 encoder.
TChoiceWrites ChoiceWrites(TOptionList list, int position, std::string_view entry, const TProfileFormat& format);
// "paraZoom" for a zoom entry; nothing for a position without a value.
TSettingWrites ZoomWrites(int position);

// Writes into section "formatInfo" + number; false when a write failed.
bool ApplyWrites(TSettingsFile& settings, int number, const TSettingWrites& writes);

}  // namespace tavo
