/*
 * Holds the fixed list of output profile names, grouped into categories, and answers lookups
 * between a profile's number, its name and its category. Each category is a constexpr array of
 * names. kCategories binds each array to its number and display name, and compile-time checks keep
 * that table in step with the counts and capacities the header declares. A number is category
 * times kProfileNumberBase plus position, so ProfileName splits a number back into those two
 * indices before reading the arrays. TProfileNames copies names from the catalogue into a fixed
 * per-window table, one category or all at a time, and hands them back by reference.
 */
#include "profiles/profile_catalogue.h"

namespace tavo {

namespace {

// The names are shown, stored and matched verbatim; keep every character.
constexpr std::array<std::string_view, 9> kCategory0{{
    "iPod Video MPEG-4 (*.mp4)",
    "iPod Video H.264 (*.mp4)",
    "iPod MPEG-4 Excellent (320 x 240)(*.mp4)",
    "iPod MPEG-4 Normal (320 x 240)(*.mp4)",
    "iPod MPEG-4 Mini (320 x 240)(*.mp4)",
    "iPod Touch MPEG-4 Excellent (*.mp4)",
    "iPod Touch MPEG-4 (480 x 320) (*.mp4)",
    "iPod Touch MPEG-4 (320 x 240) (*.mp4)",
    "iPod Touch MPEG-4 Wide Screen (*.mp4)",
}};
constexpr std::array<std::string_view, 5> kCategory1{{
    "iPhone MPEG-4 Extra Video (*.mp4)",
    "iPhone MPEG-4 Wide Screen (*.mp4)",
    "iPhone MPEG-4 Movie (*.mp4)",
    "iPhone Movie for 480p TV Out (*.mp4)",
    "iPhone Movie for 576p TV Out (*.mp4)",
}};
constexpr std::array<std::string_view, 6> kCategory2{{
    "Apple TV (640 x 480) MPEG-4 Excellent (*.mp4)",
    "Apple TV (640 x 480) MPEG-4 Normal (*.mp4)",
    "Apple TV (640 x 480) MPEG-4 Mini (*.mp4)",
    "Apple H.264 (320 x 240) (*.mp4)",
    "Apple H.264 480P (640 x 480) (*.mp4)",
    "Apple H.264 720p (1280 x 720) (*.mp4)",
}};
// A one-name category: its only profile is number 300.
constexpr std::array<std::string_view, 1> kCategory3{{
    "GPhone MPEG-4 Movie (*.mp4)",
}};
constexpr std::array<std::string_view, 5> kCategory4{{
    "PSP MPEG-4 Excellent Quality (*.mp4)",
    "PSP MPEG-4 Normal Quality (*.mp4)",
    "PSP MPEG-4 Mini Size (*.mp4)",
    "PSP H.264/AVC Video (*.mp4)",
    "PSP Video (480P) (*.mp4)",
}};
constexpr std::array<std::string_view, 4> kCategory5{{
    "PS3 MPEG-4 Video (480P) (*.mp4)",
    "PS3 MPEG-4 Video (480P) Excellent (*.mp4)",
    "PS3 MPEG-4 Video (720P) (*.mp4)",
    "PS3 MPEG-4 Video (1080P) (*.mp4)",
}};
constexpr std::array<std::string_view, 3> kCategory6{{
    "Microsoft Zune MPEG-4 Video (*.mp4)",
    "Microsoft Zune MPEG-4 AVC Video (*.mp4)",
    "Microsoft Zune Windows Media Video (*.wmv)",
}};
constexpr std::array<std::string_view, 3> kCategory7{{
    "Sony Walkman MPEG-4 Video (*.mp4)",
    "Sony Walkman AVC Video (*.mp4)",
    "Sony Walkman WMV Video (*.wmv)",
}};
constexpr std::array<std::string_view, 7> kCategory8{{
    "Archos H.264 Video (*.mp4)",
    "Archos MPEG4 Video (*.mp4)",
    "Archos 105 Video (*.wmv)",
    "Archos 404/405 Video (*.avi)",
    "Archos 504/604 Video (*.avi)",
    "Archos 605/705/TV+ Video (*.avi)",
    "Archos AV500/700 Video (*.avi)",
}};
constexpr std::array<std::string_view, 7> kCategory9{{
    "Creative Zen H.264 Video (*.mp4)",
    "Creative Zen MPEG4 Video (*.mp4)",
    "Creative Zen Xvid Video (*.avi)",
    "Creative Zen X-Fi Video (*.avi)",
    "Creative Zen Vison Video (*.avi)",
    "Creative Zen Vison M Video (*.avi)",
    "Creative Zen Vison W Video (*.avi)",
}};
constexpr std::array<std::string_view, 10> kCategory10{{
    "iRiver H.264 Video (*.mp4)",
    "iRiver MPEG4 Video (*.mp4)",
    "iRiver WMV Video (*.wmv)",
    "iRiver Xvid Video (*.avi)",
    "iRiver E10 Video (*.avi)",
    "iRiver U10/Clix Video (*.avi)",
    "iRiver B20/X20/Clix 2/E100/Lplayer Video (*.avi)",
    "iRiver Spinn/D28/DICPLE D30 Video (*.avi)",
    "iRiver P10/P20 Video (*.avi)",
    "iRiver PMP-120/140/IMP-1000/1100 Video (*.avi)",
}};
constexpr std::array<std::string_view, 3> kCategory11{{
    "Sandisk Sansa AVI Video (*.avi)",
    "Sandisk Sansa WMV Video (*.wmv)",
    "Sandisk Sansa MPEG-4 Video (*.mp4)",
}};
constexpr std::array<std::string_view, 3> kCategory12{{
    "Microsoft Xbox WMV Video (*.wmv)",
    "Microsoft Xbox AVI Video (*.avi)",
    "Microsoft Xbox MPEG-4 Video (*.mp4)",
}};
constexpr std::array<std::string_view, 2> kCategory13{{
    "Nitendeo Wii AVI Video (*.avi)",
    "Nitendeo Wii MOV Video (*.mov)",
}};
constexpr std::array<std::string_view, 6> kCategory14{{
    "Mobile Phone 3GP h263 Video(*.3gp)",
    "Mobile Phone 3GP MPEG-4 Video(*.3gp)",
    "Mobile Phone 3GP2 h263 Video(*.3gp)",
    "Mobile Phone 3GP2 MPEG-4 Video(*.3gp)",
    "Mobile Phone MPEG-4 Video(*.mp4)",
    "Nokia N Series MPEG-4 Video(*.mp4)",
}};
constexpr std::array<std::string_view, 1> kCategory15{{
    "BlackBerry MPEG-4 Video(*.mp4)",
}};
// This name differs from the last name of kCategory14 only by the blank before "(*.mp4)", so
// FindProfileByName keeps the two apart.
constexpr std::array<std::string_view, 1> kCategory16{{
    "Nokia N Series MPEG-4 Video (*.mp4)",
}};
constexpr std::array<std::string_view, 8> kCategory17{{
    "Dell Axim 51 Video (*.wmv)",
    "Dell Axim 51V Video (*.wmv)",
    "HP iPAQ hw6500 Series Video (*.wmv)",
    "HP iPAQ hx2000/rx3000/rx1900 Series Video (*.wmv)",
    "HP iPAQ hx4700 Series Video (*.wmv)",
    "Palm Treo Series Video (*.wmv)",
    "HTC Touch Diamond Video (*.wmv)",
    "General Pocket PC Video (*.wmv)",
}};
constexpr std::array<std::string_view, 1> kCategory18{{
    "MOV - Quick Time Video (*.mov)",
}};
constexpr std::array<std::string_view, 2> kCategory19{{
    "Flash Video Format (*.flv)",
    "Flash SWF Format (*.swf)",
}};
constexpr std::array<std::string_view, 1> kCategory20{{
    "Toshiba Gigabeat WMV Movie (*.wmv)",
}};
constexpr std::array<std::string_view, 9> kCategory21{{
    "HD AVI Video (*.avi)",
    "HD Divx Video (*.avi)",
    "HD H.264/MPEG-4 AVC Video (*.mp4)",
    "HD MOV Video (*.mov)",
    "HD WMV Video (*.wmv)",
    "HD MPEG-4 Video (*.mp4)",
    "HD Xvid Video (*.avi)",
    "HD MPEG2-PS Video (*.mpg)",
    "HD MPEG2-TS Video (*.ts)",
}};
constexpr std::array<std::string_view, 1> kCategory22{{
    "MKV - Matroska Video (*.mkv)",
}};
constexpr std::array<std::string_view, 10> kCategory23{{
    "MPEG-1 Video (*.mpg)",
    "MPEG-2 Video (*.mpg)",
    "MPEG-4 Video (*.mp4)",
    "H.264/MPEG-4 AVC Video (*.mp4)",
    "AVI Video (*.avi)",
    "WMV Video (*.wmv)",
    "Divx Video (*.avi)",
    "Xvid Video (*.avi)",
    "DV - NTSC -Digital Video Format (*.dv)",
    "DV - PAL -Digital Video Format (*.dv)",
}};
constexpr std::array<std::string_view, 7> kCategory24{{
    "MP3 MPEG Layer-3 Audio (*.mp3)",
    "AAC Advenced Audio Codec (*.aac)",
    "M4A MPEG-4 Audio (*.m4a)",
    "WMA - Windows Meida Audio (*.wma)",
    "WAV - Waveform Audio (*.wav)",
    "OGG Vorbis Audio Codec (*.ogg)",
    "AC-3 Audio Codec (*.ac3)",
}};

// Profiles for current devices and the web: HEVC, AV1, VP9/VP8, Opus,
// lossless sound and animated GIF.
// The 10-bit HDR profiles keep a PQ or HLG source HDR.
constexpr std::array<std::string_view, 5> kCategory25{{
    "HEVC H.265 Video 1080p (*.mp4)",
    "HEVC H.265 Video 2160p 4K (*.mp4)",
    "HEVC H.265 Video 1080p (*.mkv)",
    "HEVC 10-bit HDR Video (*.mp4)",
    "HEVC 10-bit HDR Video (*.mkv)",
}};
constexpr std::array<std::string_view, 5> kCategory26{{
    "AV1 Video 1080p (*.mp4)",
    "AV1 Video 1080p (*.webm)",
    "AV1 Video (*.mkv)",
    "AV1 10-bit HDR Video (*.mkv)",
    "AV1 10-bit HDR Video (*.webm)",
}};
constexpr std::array<std::string_view, 3> kCategory27{{
    "WebM VP9 Video 720p (*.webm)",
    "WebM VP9 Video 1080p (*.webm)",
    "WebM VP8 Video 480p for Old Browsers (*.webm)",
}};
constexpr std::array<std::string_view, 4> kCategory28{{
    "Phone H.264 High 1080p (*.mp4)",
    "Phone HEVC 1080p for Newer Phones (*.mp4)",
    "Tablet H.264 High (*.mp4)",
    "Tablet HEVC for Newer Tablets (*.mp4)",
}};
constexpr std::array<std::string_view, 2> kCategory29{{
    "Video Site Upload 1080p H.264 (*.mp4)",
    "Video Site Upload 2160p 4K H.264 (*.mp4)",
}};
constexpr std::array<std::string_view, 3> kCategory30{{
    "Opus Audio (*.opus)",
    "FLAC Lossless Audio (*.flac)",
    "ALAC Apple Lossless Audio (*.m4a)",
}};
constexpr std::array<std::string_view, 2> kCategory31{{
    "Animated GIF for Chat (480 px) (*.gif)",
    "Animated GIF for Documents (320 px) (*.gif)",
}};

// Each entry's Number must equal its index, and its span must not exceed kMaxProfilesPerCategory;
// the static_asserts below check both at compile time.
constexpr std::array<TProfileCategory, kProfileCategoryCount> kCategories{{
    {0, "Apple iPod", kCategory0},
    {1, "Apple iPhone", kCategory1},
    {2, "Apple TV", kCategory2},
    {3, "GPhone", kCategory3},
    {4, "Sony PSP", kCategory4},
    {5, "Sony PS3", kCategory5},
    {6, "Microsoft Zune", kCategory6},
    {7, "Sony Walkman", kCategory7},
    {8, "Archos", kCategory8},
    {9, "Creative Zen", kCategory9},
    {10, "iRiver", kCategory10},
    {11, "Sandisk Sansa", kCategory11},
    {12, "Microsoft xbox 360", kCategory12},
    {13, "Nitendeo WII", kCategory13},
    {14, "Mobile Phone", kCategory14},
    {15, "BlackBerry", kCategory15},
    {16, "Nokia", kCategory16},
    {17, "Windows Mobile", kCategory17},
    {18, "Quick Time Video - MOV", kCategory18},
    {19, "Flash Video", kCategory19},
    {20, "Toshiba Gigabeat", kCategory20},
    {21, "HD Video", kCategory21},
    {22, "Matroska Video - MKV", kCategory22},
    {23, "General Video formates", kCategory23},
    {24, "General Audio formates", kCategory24},
    {25, "HEVC / H.265", kCategory25},
    {26, "AV1", kCategory26},
    {27, "WebM", kCategory27},
    {28, "Phones and tablets", kCategory28},
    {29, "Video sites", kCategory29},
    {30, "Audio", kCategory30},
    {31, "Animated GIF", kCategory31},
}};

// Checked at compile time so that ProfileName and StoreCategory can index kCategories by category
// number directly.
constexpr bool NumbersFollowOrder() {
  for (std::size_t c = 0; c < kCategories.size(); ++c)
    if (kCategories[c].Number != static_cast<int>(c)) return false;
  return true;
}
// Sum over all categories, asserted equal to kProfileCount (139), which AllProfileNumbers reserves
// room for.
constexpr int CountProfiles() {
  int count = 0;
  for (const TProfileCategory& category : kCategories) count += static_cast<int>(category.Profiles.size());
  return count;
}
// Guards the fixed-size rows of TProfileNames: StoreCategory writes Profiles.size() cells into a
// row of kMaxProfilesPerCategory.
constexpr bool CategoriesFitTable() {
  for (const TProfileCategory& category : kCategories)
    if (category.Profiles.size() > static_cast<std::size_t>(kMaxProfilesPerCategory)) return false;
  return true;
}
// Ties the table length to the header's kProfileCategoryCount, which CategoryName and
// StoreCategory use as their bound.
static_assert(kCategories.size() == kProfileCategoryCount);
static_assert(NumbersFollowOrder());
static_assert(CountProfiles() == kProfileCount);
static_assert(CategoriesFitTable());

// Name returns a reference, so its out-of-range answer must be an object that lives for the whole
// program.
const std::string kNoName;

}  // namespace

// The span views the static table, so it stays valid for the program's life.
std::span<const TProfileCategory> ProfileCategories() { return kCategories; }

std::string_view CategoryName(int category) {
  if (category < 0 || category >= kProfileCategoryCount) return {};
  // For example, CategoryName(23) is "General Video formates".
  return kCategories[category].Name;
}

std::string_view ProfileName(int number) {
  // Rejected before splitting, because truncating division turns -5 into category 0 with position
  // -5.
  if (number < 0) return {};
  // For example, 2305 splits into category 23 and position 5, "WMV Video (*.wmv)"; 150 gives
  // category 1 and position 50, past its 5 names, so the result is empty.
  const int category = CategoryOfProfile(number);
  const int position = PositionOfProfile(number);
  // Numbers from 3200 up name a category past the table.
  if (category >= kProfileCategoryCount) return {};
  const auto profiles = kCategories[category].Profiles;
  // Catches positions in 0..99 that lie past the category's last name.
  if (position >= static_cast<int>(profiles.size())) return {};
  return profiles[position];
}

// Works because every catalogue name is non-empty, so a number that names a profile never maps to
// an empty view.
bool IsProfileNumber(int number) { return !ProfileName(number).empty(); }

// Scans linearly in catalogue order and returns the first exact match, with no trimming or case
// folding.
std::optional<int> FindProfileByName(std::string_view name) {
  for (const TProfileCategory& category : kCategories)
    for (std::size_t p = 0; p < category.Profiles.size(); ++p)
      if (category.Profiles[p] == name) return ProfileNumber(category.Number, static_cast<int>(p));
  return std::nullopt;
}

// Numbers come category by category, so the result rises: 0..8, 100..104, 200..205 and so on, up
// to 3101.
std::vector<int> AllProfileNumbers() {
  std::vector<int> numbers;
  numbers.reserve(kProfileCount);
  for (const TProfileCategory& category : kCategories)
    for (std::size_t p = 0; p < category.Profiles.size(); ++p)
      numbers.push_back(ProfileNumber(category.Number, static_cast<int>(p)));
  return numbers;
}

// Empties every cell, including rows 32..50 and positions past a category's size; the table itself
// keeps its fixed shape.
void TProfileNames::Clear() {
  for (auto& category : FNames)
    for (std::string& name : category) name.clear();
}

// Out-of-range categories are ignored silently. Cells past this category's size keep whatever they
// held, so call Clear first when stale names matter.
void TProfileNames::StoreCategory(int category) {
  if (category < 0 || category >= kProfileCategoryCount) return;
  const auto profiles = kCategories[category].Profiles;
  // Assigning from a string_view copies the characters, so the table owns its names.
  for (std::size_t p = 0; p < profiles.size(); ++p) FNames[category][p] = profiles[p];
}

// Fills categories 0..kProfileCategoryCount-1; rows from kProfileCategoryCount up to
// kMaxProfileCategories-1 are left as they were.
void TProfileNames::StoreAll() {
  for (int c = 0; c < kProfileCategoryCount; ++c) StoreCategory(c);
}

const std::string& TProfileNames::Name(int category, int position) const {
  // The bounds are the table's 51 x 51 capacity, not the catalogue's size. Name(40, 3) reads a
  // real cell that StoreCategory never fills, while Name(51, 0) or Name(0, -1) gets kNoName.
  if (category < 0 || category >= kMaxProfileCategories || position < 0 || position >= kMaxProfilesPerCategory)
    return kNoName;
  return FNames[category][position];
}

}  // namespace tavo
