/*
 * Works out what each option box of the panel and the settings editor shows for one profile, and
 * turns a choice in a box into settings writes. FilledBoxes copies the format file's enabled lists
 * into the boxes. PanelBoxes, EditorBoxesOnShow, EditorBoxesOnSwitch and DefaultBoxes then pick a
 * selection for each box from the stored positions, stored texts or format defaults, and SetZoom
 * adds the stored zoom. ChoiceWrites produces the key/value pairs for one choice, and ApplyWrites
 * writes them into the profile's section.
 */
#include "profiles/option_boxes.h"

#include <array>

#include "profiles/profile_choices.h"
#include "profiles/profile_values.h"

namespace tavo {

namespace {

// Array order defines the zoom positions. Because kZoomEntryCount is 3, a stored "center"
// (position 3) shows no zoom entry.
constexpr std::array<std::string_view, 4> kZoomParameters{"full", "lbox", "pan", "center"};

// The texts shown when neither file gives a value.
std::string_view PanelFallback(TOptionList list) {
  // The panel consults these only for its four editable lists, through ShowText.
  switch (list) {
    case olVideoSize:
      return "320x240";
    case olVideoBitRate:
      return "768";
    case olSampleRate:
      return "44100";
    case olAudioBitRate:
      return "96";
    default:
      return "";
  }
}

// The editor differs only for video bit rate ("800" against "768") and frame rate.
std::string_view EditorFallback(TOptionList list) {
  switch (list) {
    case olVideoBitRate:
      return "800";
    case olFrameRate:
      return "25";
    default:
      return PanelFallback(list);
  }
}

int IndexOf(const std::vector<std::string>& items, std::string_view text) {
  // The match is exact and case-sensitive, and the first hit wins.
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i] == text) return static_cast<int>(i);
  return -1;
}

int InRange(const std::vector<std::string>& items, int position) {
  // Any position outside the box's items, such as one beyond a shorter list, selects nothing.
  return position >= 0 && position < static_cast<int>(items.size()) ? position : -1;
}

// Shows the text: its entry when the box has one, else (editable boxes) the
// text. A box the profile gives no list shows nothing.
void ShowText(TBoxContents& box, TOptionList list, const std::string& text) {
  // Text is left untouched when an entry matches, and also for a non-editable box that has no
  // match.
  box.Selected = IndexOf(box.Items, text);
  if (box.Selected < 0 && IsEditableList(list) && box.Filled) box.Text = text;
}

TOptionBoxes FilledBoxes(const TProfileFormat& format) {
  TOptionBoxes boxes;
  for (int l = 0; l < kOptionListCount; ++l) {
    const TChoiceList& choices = format.Lists[l];
    // A disabled list keeps empty Items, and so shows nothing.
    boxes.Lists[l].Filled = choices.Enabled;
    if (choices.Enabled) boxes.Lists[l].Items = choices.Items;
  }
  boxes.VideoEnabled = !boxes.Lists[olVideoEncoder].Items.empty();
  boxes.AudioEnabled = !boxes.Lists[olAudioEncoder].Items.empty();
  return boxes;
}

void SetZoom(TOptionBoxes& boxes, const TIniFile& settings, int number) {
  // A conversion reads a missing zoom as letterbox; the box shows the same.
  const std::string zoom = StoredProfileValue(settings, number, kKeyParaZoom).value_or(kJobDefaultZoom);
  // "null" or empty marks the zoom as not filled; position lookup still runs and gives -1.
  boxes.ZoomFilled = zoom != kNullValue && !zoom.empty();
  const int position = ZoomPosition(zoom);
  boxes.Zoom = position < kZoomEntryCount ? position : -1;
}

void SelectPositions(TOptionBoxes& boxes, const TIniFile& settings, const TProfileFormat& format,
                     bool textFallback) {
  for (int l = 0; l < kOptionListCount; ++l) {
    const auto list = static_cast<TOptionList>(l);
    TBoxContents& box = boxes.Lists[l];
    // When no stored position exists, the editor on show falls back to the stored text. On switch,
    // InRange turns the position into no selection.
    const int position = ProfilePosition(settings, format, list);
    if (position < 0 && textFallback)
      ShowText(box, list, ProfileValue(settings, format, list, EditorFallback(list)));
    else
      box.Selected = InRange(box.Items, position);
  }
  SetZoom(boxes, settings, format.Number);
}

}  // namespace

bool IsEditableList(TOptionList list) {
  return list == olVideoSize || list == olVideoBitRate || list == olSampleRate || list == olAudioBitRate;
}

bool IsVideoList(TOptionList list) {
  return list == olVideoSize || list == olVideoBitRate || list == olFrameRate || list == olVideoEncoder;
}

std::string ZoomParameter(int position) {
  if (position < 0 || position >= static_cast<int>(kZoomParameters.size())) return {};
  return std::string(kZoomParameters[position]);
}

int ZoomPosition(std::string_view parameter) {
  for (std::size_t i = 0; i < kZoomParameters.size(); ++i)
    if (kZoomParameters[i] == parameter) return static_cast<int>(i);
  return -1;
}

TOptionBoxes PanelBoxes(const TIniFile& settings, const TProfileFormat& format) {
  TOptionBoxes boxes = FilledBoxes(format);
  for (int l = 0; l < kOptionListCount; ++l) {
    const auto list = static_cast<TOptionList>(l);
    TBoxContents& box = boxes.Lists[l];
    // Editable boxes on the panel always show the stored text, never a stored position.
    if (IsEditableList(list))
      ShowText(box, list, ProfileValue(settings, format, list, PanelFallback(list)));
    else
      box.Selected = InRange(box.Items, ProfilePosition(settings, format, list));
  }
  SetZoom(boxes, settings, format.Number);
  return boxes;
}

TOptionBoxes EditorBoxesOnShow(const TIniFile& settings, const TProfileFormat& format) {
  TOptionBoxes boxes = FilledBoxes(format);
  SelectPositions(boxes, settings, format, true);
  return boxes;
}

TOptionBoxes EditorBoxesOnSwitch(const TIniFile& settings, const TProfileFormat& format) {
  TOptionBoxes boxes = FilledBoxes(format);
  SelectPositions(boxes, settings, format, false);
  return boxes;
}

TOptionBoxes DefaultBoxes(const TProfileFormat& format) {
  TOptionBoxes boxes = FilledBoxes(format);
  for (int l = 0; l < kOptionListCount; ++l)
    boxes.Lists[l].Selected = InRange(boxes.Lists[l].Items, format.Lists[l].DefaultPosition);
  // What a profile converts with before anyone chose a zoom.
  boxes.Zoom = ZoomPosition(kJobDefaultZoom);
  return boxes;
}

TChoiceWrites ChoiceWrites(TOptionList list, int position, std::string_view entry, const TProfileFormat& format) {
  const TOptionListKeys& keys = kOptionListKeys[list];
  TChoiceWrites result;
  // The position key is written first, even -1 for typed text.
  result.Writes.push_back({std::string(keys.PositionKey), std::to_string(position)});
  std::optional<std::string> value;
  switch (list) {
    case olVideoEncoder:
      value = VideoEncoderParameter(entry);
      break;
    case olAudioEncoder:
      value = AudioEncoderParameter(entry);
      break;
    case olChannel:
      value = ChannelParameter(entry);
      break;
    case olVolume:
      // Without a percent, no value is written and the error quotes the entry minus its last
      // character: "ab%" gives "'ab' is not a valid integer value".
      if (const std::optional<int> percent = VolumeEntryPercent(entry))
        value = VolumeScaleOfPercent(*percent);
      else
        result.ConversionError = "'" + std::string(entry.substr(0, entry.empty() ? 0 : entry.size() - 1)) +
                                 "' is not a valid integer value";
      break;
    default:
      // Other lists store the entry text unchanged.
      value = std::string(entry);
  }
  if (value) result.Writes.push_back({std::string(keys.ValueKey), *value});
  // The H.264 extras come after the position and value writes.
  if (list == olVideoEncoder && IsH264Entry(entry))
    for (auto& [key, extra] : H264ExtrasToCopy(format)) result.Writes.push_back({key, extra});
  return result;
}

TSettingWrites ZoomWrites(int position) {
  const std::string zoom = ZoomParameter(position);
  // An invalid position writes nothing, so the stored zoom stays.
  if (zoom.empty()) return {};
  return {{kKeyParaZoom, zoom}};
}

bool ApplyWrites(TSettingsFile& settings, int number, const TSettingWrites& writes) {
  bool ok = true;
  // The write is placed first in the expression so every write is still attempted after one fails;
  // ok only records the failure.
  for (const TSettingWrite& write : writes) ok = settings.WriteFormatInfo(number, write.Key, write.Value) && ok;
  return ok;
}

}  // namespace tavo
