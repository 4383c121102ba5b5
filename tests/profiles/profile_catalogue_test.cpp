// The profile catalogue, the per-profile schema of both INI files, the values
// a profile converts with, and the shipped format file.
#include "profiles/profile_catalogue.h"

#include <gtest/gtest.h>

#include <cctype>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "profiles/ini_file.h"
#include "profiles/encoder_tuning.h"
#include "profiles/option_input.h"
#include "profiles/profile_choices.h"
#include "profiles/profile_encoders.h"
#include "profiles/profile_format.h"
#include "profiles/profile_list.h"
#include "profiles/profile_values.h"
#include "profiles/settings_file.h"
#include "support/shipped_formats.h"
#include "support/ffprobe.h"
#include "support/temp_dir.h"

namespace tavo {
namespace {

using TItems = std::vector<std::string>;

// ---- catalogue ------------------------------------------------------------------

// The catalogue's own rules: categories numbered from 0 in order, none empty,
// each profile numbered category x 100 + position, names unique and non-blank,
// and the counts the rest of the program is sized by.
TEST(ProfileCatalogue, KeepsItsNumberingRules) {
  // ASSERT rather than EXPECT stops the test at once when the category count is off, because the
  // loop below walks the categories by position and every later check would report noise.
  const auto categories = ProfileCategories();
  ASSERT_EQ(int(categories.size()), kProfileCategoryCount);
  ASSERT_LE(kProfileCategoryCount, kMaxProfileCategories);
  // A std::set's insert returns false in .second when the name is already present, so each
  // duplicate category or profile name fails exactly once; numbers gathers every profile number in
  // walking order for the final comparison.
  std::set<std::string_view> categoryNames, profileNames;
  std::vector<int> numbers;
  for (std::size_t c = 0; c < categories.size(); ++c) {
    const TProfileCategory& category = categories[c];
    // SCOPED_TRACE attaches the category's name to every failure raised inside this loop
    // iteration.
    SCOPED_TRACE(std::string(category.Name));
    EXPECT_EQ(category.Number, int(c));
    EXPECT_FALSE(category.Name.empty());
    EXPECT_TRUE(categoryNames.insert(category.Name).second) << "category name twice";
    EXPECT_EQ(CategoryName(int(c)), category.Name);
    EXPECT_FALSE(category.Profiles.empty());
    // The bound is the smaller of the two limits, so a category that fits one limit but not the
    // other still fails.
    EXPECT_LE(int(category.Profiles.size()), std::min(kMaxProfilesPerCategory, kProfilesShownAtBuild));
    for (std::size_t p = 0; p < category.Profiles.size(); ++p) {
      const std::string_view name = category.Profiles[p];
      const int number = ProfileNumber(int(c), int(p));
      // The numbering rule, traced: category 10, position 9 gives 10 x 100 + 9 = 1009.
      EXPECT_EQ(number, int(c) * 100 + int(p));
      EXPECT_FALSE(name.empty()) << number;
      // find_first_not_of(' ') returns 0 only when the first character is not a blank. With the
      // check on the next line, names carry no leading or trailing blanks. This matters because
      // FindProfileByName matches exact text, so a stray blank would make a name unreachable.
      EXPECT_EQ(name.find_first_not_of(' '), 0u) << number;
      EXPECT_EQ(name.back() == ' ', false) << number;
      EXPECT_TRUE(profileNames.insert(name).second) << "profile name twice: " << name;
      EXPECT_EQ(ProfileName(number), name);
      // Round trip from number to name and back must land on the same number, which also fails if
      // two profiles share a name.
      EXPECT_EQ(FindProfileByName(name), number);
      numbers.push_back(number);
    }
  }
  EXPECT_EQ(int(numbers.size()), kProfileCount);
  // AllProfileNumbers must give the same numbers, in the same order, as walking categories and
  // positions by hand.
  EXPECT_EQ(AllProfileNumbers(), numbers);
}

// Stored settings and queues name the first catalogue's profiles by number:
// its categories and names never change (the format file's sections of them
// are held the same way below).
TEST(ProfileCatalogue, FirstCatalogueNamesNeverChange) {
  // text gathers, byte for byte, each first-catalogue category name followed by its profile names,
  // one per line. Any rename, reorder, insertion or removal changes the bytes hashed below.
  std::string text;
  int profiles = 0;
  for (const TProfileCategory& category : ProfileCategories()) {
    // Stopping at the first newer category relies on categories being numbered in order, which the
    // first test checks.
    if (category.Number >= kFirstCatalogueCategories) break;
    text += std::string(category.Name) + "\n";
    // The comma operator appends the name and counts the profile in one statement, so profiles
    // ends as the number of first-catalogue profiles.
    for (std::string_view name : category.Profiles) text += std::string(name) + "\n", ++profiles;
  }
  EXPECT_EQ(profiles, kFirstCatalogueProfiles);
  // 64-bit FNV-1a: start from the offset basis, then for each byte XOR it in and multiply by the
  // prime. uint64_t arithmetic wraps modulo 2^64, so the result depends on every byte and on their
  // order.
  uint64_t hash = 0xcbf29ce484222325ull;  // FNV-1a
  for (unsigned char c : text) hash = (hash ^ c) * 0x100000001b3ull;
  EXPECT_EQ(hash, 0x131641443031ad90ull) << "a category or profile name of the first catalogue changed";
}

TEST(ProfileCatalogue, NumbersAreCategoryTimesHundredPlusPosition) {
  // Each pair holds a number and the exact text the catalogue stores, compared byte for byte. The
  // cases include first and last positions of several categories. 1405 and 1600 differ only in the
  // blank before "(*.mp4)", so exact matching has to tell them apart.
  const std::vector<std::pair<int, std::string_view>> cases = {
      {0, "iPod Video MPEG-4 (*.mp4)"},
      {2, "iPod MPEG-4 Excellent (320 x 240)(*.mp4)"},
      {8, "iPod Touch MPEG-4 Wide Screen (*.mp4)"},
      {205, "Apple H.264 720p (1280 x 720) (*.mp4)"},
      {403, "PSP H.264/AVC Video (*.mp4)"},
      {904, "Creative Zen Vison Video (*.avi)"},
      {1000, "iRiver H.264 Video (*.mp4)"},
      {1009, "iRiver PMP-120/140/IMP-1000/1100 Video (*.avi)"},
      {1402, "Mobile Phone 3GP2 h263 Video(*.3gp)"},
      {1405, "Nokia N Series MPEG-4 Video(*.mp4)"},
      {1600, "Nokia N Series MPEG-4 Video (*.mp4)"},
      {1901, "Flash SWF Format (*.swf)"},
      {2308, "DV - NTSC -Digital Video Format (*.dv)"},
      {2403, "WMA - Windows Meida Audio (*.wma)"},
      {2406, "AC-3 Audio Codec (*.ac3)"},
      {2500, "HEVC H.265 Video 1080p (*.mp4)"},
      {2503, "HEVC 10-bit HDR Video (*.mp4)"},
      {2504, "HEVC 10-bit HDR Video (*.mkv)"},
      {2602, "AV1 Video (*.mkv)"},
      {2603, "AV1 10-bit HDR Video (*.mkv)"},
      {2604, "AV1 10-bit HDR Video (*.webm)"},
      {2702, "WebM VP8 Video 480p for Old Browsers (*.webm)"},
      {2803, "Tablet HEVC for Newer Tablets (*.mp4)"},
      {2901, "Video Site Upload 2160p 4K H.264 (*.mp4)"},
      {3002, "ALAC Apple Lossless Audio (*.m4a)"},
      {3101, "Animated GIF for Documents (320 px) (*.gif)"},
  };
  // For every case, lookup by number, lookup by name and the validity check must all agree.
  for (const auto& [number, name] : cases) {
    EXPECT_EQ(ProfileName(number), name) << number;
    EXPECT_EQ(FindProfileByName(name), number) << name;
    EXPECT_TRUE(IsProfileNumber(number));
  }
  // The catalogue runs from category 0, position 0 up to category 31, position 1. Because numbers
  // are category x 100 + position, sorted order is category order.
  const std::vector<int> all = AllProfileNumbers();
  EXPECT_EQ(all.front(), 0);
  EXPECT_EQ(all.back(), 3101);
  EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
  for (int number : all) {
    // CategoryOfProfile and PositionOfProfile undo ProfileNumber: 2406 splits into category 24,
    // position 6, which rebuilds 2406.
    EXPECT_EQ(ProfileNumber(CategoryOfProfile(number), PositionOfProfile(number)), number);
    EXPECT_EQ(FindProfileByName(ProfileName(number)), number);
  }
}

TEST(ProfileCatalogue, NumbersOutsideTheCatalogueNameNothing) {
  // The list has numbers one past a category's last profile (2407, 2505, 2605, 2804, 3102),
  // positions that no category reaches (9, 99, 105, 301), negatives, and categories beyond the
  // last one (3200, 5000, 5150). Each gives an empty name and is not a profile number.
  for (int number : {-1, -100, 9, 99, 105, 301, 2407, 2505, 2605, 2804, 3102, 3200, 5000, 5150}) {
    EXPECT_EQ(ProfileName(number), "") << number;
    EXPECT_FALSE(IsProfileNumber(number)) << number;
  }
  // Only categories 0 to 31 have names; -1 and 32, one past the last, give an empty name.
  EXPECT_EQ(CategoryName(-1), "");
  EXPECT_EQ(CategoryName(32), "");
}

TEST(ProfileCatalogue, NamesAreUniqueAndMatchedByExactText) {
  std::set<std::string_view> names;
  // Uniqueness is checked again from the number side: every number yields a name no other number
  // yields.
  for (int number : AllProfileNumbers()) EXPECT_TRUE(names.insert(ProfileName(number)).second) << number;
  // Near misses: case, blanks and the names other windows default to.
  for (std::string_view name :
       {"ipod video mpeg-4 (*.mp4)", "iPod Video MPEG-4 (*.mp4) ", " iPod Video MPEG-4 (*.mp4)", "iPod Video MPEG-4",
        "Apple iPod Video MPEG-4 Movie (*.mp4)", "Nokia N Series MPEG-4 Video  (*.mp4)", "Apple iPod", ""})
    EXPECT_EQ(FindProfileByName(name), std::nullopt) << name;
}

TEST(ProfileNames, StoresCategoriesAndAnswersEmptyOutsideThem) {
  // A fresh TProfileNames holds nothing, and Name answers an empty string for anything not stored.
  auto names = std::make_unique<TProfileNames>();
  EXPECT_EQ(names->Name(0, 0), "");
  // StoreCategory stores only the named category: category 10's names appear while category 0
  // stays empty.
  names->StoreCategory(10);
  EXPECT_EQ(names->Name(10, 0), "iRiver H.264 Video (*.mp4)");
  EXPECT_EQ(names->Name(10, 9), "iRiver PMP-120/140/IMP-1000/1100 Video (*.avi)");
  // Category 10's last profile is position 9, so position 10 is one past the end and gives an
  // empty name.
  EXPECT_EQ(names->Name(10, 10), "");
  EXPECT_EQ(names->Name(0, 0), "");
  // StoreAll fills every category, after which Name agrees with ProfileName for every number.
  names->StoreAll();
  for (int number : AllProfileNumbers())
    EXPECT_EQ(names->Name(CategoryOfProfile(number), PositionOfProfile(number)), ProfileName(number));
  // Categories and positions out of range, including negatives and 51, answer an empty name.
  EXPECT_EQ(names->Name(32, 0), "");
  EXPECT_EQ(names->Name(50, 50), "");
  for (auto [c, p] : std::vector<std::pair<int, int>>{{-1, 0}, {0, -1}, {51, 0}, {0, 51}})
    EXPECT_EQ(names->Name(c, p), "");
  // Storing the invalid categories -1 and 32 must leave the names unchanged. Clear then empties
  // every stored name.
  names->StoreCategory(-1);
  names->StoreCategory(32);
  names->Clear();
  for (int number : AllProfileNumbers())
    EXPECT_EQ(names->Name(CategoryOfProfile(number), PositionOfProfile(number)), "");
}

// ---- the profile list --------------------------------------------------------------

std::vector<int> Numbers(const TProfileList& list) {
  // Lists the Number of each visible row from top to bottom. That is the category number for a
  // header row and the profile number for a profile row, so a vector such as 0..10, 1000..1009,
  // 11..31 describes the whole list.
  std::vector<int> numbers;
  for (int row = 0; row < list.Count(); ++row) numbers.push_back(list.Item(row).Number);
  return numbers;
}

// Both ends are included: Range(0, 10) has 11 entries.
std::vector<int> Range(int first, int last) {
  std::vector<int> numbers;
  for (int n = first; n <= last; ++n) numbers.push_back(n);
  return numbers;
}

TEST(ProfileList, WithoutSettingsEveryCategoryIsOneCollapsedHeader) {
  // The temporary directory has no settings.ini, so no collapse state is stored and every category
  // reads as collapsed. The list is then one header per category, with row index equal to category
  // number.
  TTempDir dir;
  TProfileList list;
  list.Build(TSettingsFile(dir / "settings.ini"));
  ASSERT_EQ(list.Count(), kProfileCategoryCount);
  for (int row = 0; row < list.Count(); ++row) {
    const TItemInfo& item = list.Item(row);
    EXPECT_TRUE(item.IsCategory);
    EXPECT_FALSE(item.IsProfile);
    EXPECT_TRUE(item.Collapsed);
    EXPECT_EQ(item.Number, row);
    EXPECT_EQ(list.Text(row), CategoryName(row));
  }
  // The names are stored even for collapsed categories.
  EXPECT_EQ(list.Names().Name(24, 6), "AC-3 Audio Codec (*.ac3)");
  // FindRow searches only visible rows. The profile is hidden inside collapsed category 4 and is
  // not found, while category 4's header text is found at row 4.
  EXPECT_EQ(list.FindRow("PSP H.264/AVC Video (*.mp4)"), std::nullopt);
  EXPECT_EQ(list.FindRow("Sony PSP"), 4);
}

TEST(ProfileList, ExpandingAndCollapsingTouchOnlyThatCategorysRows) {
  TTempDir dir;
  TProfileList list;
  list.Build(TSettingsFile(dir / "settings.ini"));
  // Toggling header row 10 expands category 10. Its ten profiles 1000..1009 are inserted right
  // after row 10, which pushes headers 11..31 down by ten rows.
  list.Toggle(10);
  std::vector<int> expected = Range(0, 10);
  for (int n : Range(1000, 1009)) expected.push_back(n);
  for (int n : Range(11, 31)) expected.push_back(n);
  EXPECT_EQ(Numbers(list), expected);
  EXPECT_FALSE(list.Item(10).Collapsed);
  // Rows 11 to 20 are exactly the ten inserted profiles; their text is the profile name.
  for (int row = 11; row <= 20; ++row) {
    EXPECT_TRUE(list.Item(row).IsProfile);
    EXPECT_FALSE(list.Item(row).IsCategory);
    EXPECT_EQ(list.Text(row), ProfileName(list.Item(row).Number));
  }
  // Rows that are no header, and rows that do not exist, toggle nothing.
  for (int row : {11, -1, list.Count(), 1000}) list.Toggle(row);
  EXPECT_EQ(Numbers(list), expected);

  // Expanding category 4 while 10 is still open puts profiles 400.. right after row 4. Position 3
  // therefore lands on row 4 + 1 + 3 = 8, above the rows of category 10.
  list.Toggle(4);
  EXPECT_EQ(list.FindRow("PSP H.264/AVC Video (*.mp4)"), 8);
  EXPECT_EQ(list.Item(8).Number, 403);
  // Collapsing both categories again restores the 32 bare headers.
  list.Toggle(4);
  list.Toggle(10);
  EXPECT_EQ(Numbers(list), Range(0, 31));
  EXPECT_TRUE(list.Item(10).Collapsed);
  // The last category collapses up to the end of the list.
  list.Toggle(31);
  EXPECT_EQ(list.Count(), 32 + 2);
  EXPECT_EQ(list.Item(33).Number, 3101);
  list.Toggle(31);
  EXPECT_EQ(Numbers(list), Range(0, 31));
}

TEST(ProfileList, CollapseStatesSurviveThroughTheSettings) {
  TTempDir dir;
  TSettingsFile settings(dir / "settings.ini");
  // Category 2 is stored as expanded before the list is built. Build reads it, giving six extra
  // rows with profile 200 at row 3, right after header row 2.
  ASSERT_TRUE(settings.SetCategoryCollapsed(2, false));
  TProfileList list;
  list.Build(settings);
  EXPECT_EQ(list.Count(), kProfileCategoryCount + 6);
  EXPECT_EQ(list.Item(3).Number, 200);
  // Expanding category 0 shifts every later header, so the next header is found by its text rather
  // than by row. As the saved states show, it is category 6.
  list.Toggle(0);
  list.Toggle(list.FindRow("Microsoft Zune").value());
  // SaveState writes section lstformat with one key per category number: "0" for expanded, "1" for
  // collapsed. Only 0, 2 and 6 are expanded.
  ASSERT_TRUE(list.SaveState(settings));
  for (int c = 0; c < kProfileCategoryCount; ++c)
    EXPECT_EQ(settings.Ini().ReadString("lstformat", std::to_string(c), "missing"),
              (c == 0 || c == 2 || c == 6) ? "0" : "1")
        << c;
  // A list built from the saved settings has 32 headers plus 9 rows for category 0, 6 for category
  // 2 and 3 for category 6, in the same order as the list that saved them.
  TProfileList again;
  again.Build(settings);
  EXPECT_EQ(again.Count(), kProfileCategoryCount + 9 + 6 + 3);
  EXPECT_EQ(Numbers(again), Numbers(list));
}

TEST(ProfileList, SearchShowsMatchingCategoriesAndProfilesAndGivesTheListBack) {
  TTempDir dir;
  TSettingsFile settings(dir / "settings.ini");
  ASSERT_TRUE(settings.SetCategoryCollapsed(2, false));
  TProfileList list;
  list.Build(settings);
  list.Toggle(list.FindRow("Microsoft Zune").value());
  // before records the rows with categories 2 and 6 open, so the end of the test can check that
  // clearing the search gives them back.
  const std::vector<int> before = Numbers(list);

  // A category's name: the category with every profile in it, in any case.
  list.ShowMatching("web");
  // The search ignores case, so "web" matches a header that spells it differently.
  ASSERT_GE(list.Count(), 2);
  const std::optional<int> webm = list.FindRow("WebM");
  ASSERT_TRUE(webm);
  EXPECT_TRUE(list.Item(*webm).IsCategory);
  EXPECT_FALSE(list.Item(*webm).Collapsed);
  EXPECT_TRUE(list.FindRow("WebM VP9 Video 720p (*.webm)"));
  // Headers without a match are gone; every profile shown holds the text or sits under a matching header.
  EXPECT_FALSE(list.FindRow("Sony PSP"));
  // header holds the lowercased text of the latest header. Each profile row must contain "web"
  // itself or sit under a header that does. Each header must be followed by a profile row, so no
  // header is shown alone.
  std::string header;
  for (int row = 0; row < list.Count(); ++row) {
    std::string text = list.Text(row);
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (list.Item(row).IsCategory) {
      header = text;
      ASSERT_LT(row + 1, list.Count()) << "a header without profiles";
      EXPECT_TRUE(list.Item(row + 1).IsProfile) << text;
    } else {
      EXPECT_TRUE(text.find("web") != std::string::npos || header.find("web") != std::string::npos) << text;
    }
  }
  // A profile's name: the profile under its header.
  list.ShowMatching("AC-3 AUDIO");
  EXPECT_EQ(Numbers(list), (std::vector<int>{24, 2406}));
  // With no match, no rows remain, headers included.
  list.ShowMatching("no profile is called this");
  EXPECT_EQ(list.Count(), 0);
  // The states saved while searching are the whole list's.
  ASSERT_TRUE(list.SaveState(settings));
  // SaveState during a search writes the states held before it. Categories 2 and 6 still save as
  // "0", and category 27, shown expanded by the "web" search, still saves as "1".
  EXPECT_EQ(settings.Ini().ReadString("lstformat", "2", "missing"), "0");
  EXPECT_EQ(settings.Ini().ReadString("lstformat", "6", "missing"), "0");
  EXPECT_EQ(settings.Ini().ReadString("lstformat", "27", "missing"), "1");
  // Empty search text ends the search and brings back exactly the rows shown before it.
  list.ShowMatching("");
  EXPECT_EQ(Numbers(list), before);
}

// ---- list values and choices ------------------------------------------------------

TEST(ChoiceLists, SplitAtEveryCommaWithoutTrimming) {
  // Value is the raw INI value. EmptyDisables chooses whether an empty value disables the list.
  // Items set to nullopt means the list is disabled.
  struct TCase {
    std::string_view Value;
    bool EmptyDisables;
    std::optional<TItems> Items;
  };
  // Trailing or doubled commas give empty items, blanks stay in place, and lowercase "null"
  // disables whatever EmptyDisables says. Uppercase "NULL" is an item, and "null," is two items.
  // An empty value is one empty item unless EmptyDisables is set.
  const std::vector<TCase> cases = {
      {"320x240,640x480,", false, TItems{"320x240", "640x480", ""}},
      {"320x240,,640x480", false, TItems{"320x240", "", "640x480"}},
      {"a", true, TItems{"a"}},
      {",", true, TItems{"", ""}},
      {" a , b", true, TItems{" a ", " b"}},
      {"", false, TItems{""}},
      {"", true, std::nullopt},
      {"null", false, std::nullopt},
      {"null", true, std::nullopt},
      {"NULL", true, TItems{"NULL"}},
      {"null,", true, TItems{"null", ""}},
  };
  for (const TCase& c : cases) EXPECT_EQ(SplitChoiceList(c.Value, c.EmptyDisables), c.Items) << c.Value;
}

TEST(Choices, EncoderEntriesMapToStoredNames) {
  // Entries are the format file's spellings; each maps to the stored encoder name. Matching is
  // exact, except that both "H264" and "h264" are accepted. The lowercase stored form, "H.264", an
  // empty entry and a trailing blank are rejected.
  const std::vector<std::pair<std::string_view, std::optional<std::string>>> video = {
      {"MPEG-4", "mpeg4"},     {"XviD", "libxvid"},     {"H264", "libx264"},          {"h264", "libx264"},
      {"WMV3", "wmv3"},        {"FLV", "flv"},          {"MPEG2VIDEO", "mpeg2video"}, {"DVVideo", "dvvideo"},
      {"mpeg4", std::nullopt}, {"H.264", std::nullopt}, {"", std::nullopt},           {"MPEG-4 ", std::nullopt}};
  for (const auto& [entry, stored] : video) EXPECT_EQ(VideoEncoderParameter(entry), stored) << entry;

  // Audio matching is exact as well. Lowercase "wma1" is accepted while lowercase "ac3" is not,
  // and "PCM_MULAW " is accepted only with its trailing blank.
  const std::vector<std::pair<std::string_view, std::optional<std::string>>> audio = {{"MP3", "libmp3lame"},
                                                                                      {"OGG", "vorbis"},
                                                                                      {"AAC", "libfaac"},
                                                                                      {"AC-3", "ac3"},
                                                                                      {"FLAC", "libflac"},
                                                                                      {"PCM_S16", "pcm_s16le"},
                                                                                      {"WMA2", "wmav2"},
                                                                                      {"wma1", "wmav1"},
                                                                                      {"PCM_MULAW ", "pcm_mulaw"},
                                                                                      {"PCM_MULAW", std::nullopt},
                                                                                      {"AMR_NB", "libopencore_amrnb"},
                                                                                      {"ac3", std::nullopt},
                                                                                      {"", std::nullopt}};
  for (const auto& [entry, stored] : audio) EXPECT_EQ(AudioEncoderParameter(entry), stored) << entry;

  // IsH264Entry accepts the same two spellings that VideoEncoderParameter maps to libx264, and
  // nothing else shown.
  EXPECT_TRUE(IsH264Entry("H264"));
  EXPECT_TRUE(IsH264Entry("h264"));
  EXPECT_FALSE(IsH264Entry("MPEG-4"));
}

TEST(Choices, ChannelEntriesAreExact) {
  // Exact, case-sensitive match. "as source" passes through unchanged; the other two entries
  // become channel counts.
  const std::vector<std::pair<std::string_view, std::optional<std::string>>> cases = {
      {"as source", "as source"},       {"mono 1 channel", "1"},  {"stereo 2 channels", "2"},
      {"Mono 1 channel", std::nullopt}, {"stereo", std::nullopt}, {"", std::nullopt}};
  for (const auto& [entry, stored] : cases) EXPECT_EQ(ChannelParameter(entry), stored) << entry;
}

TEST(Choices, VolumeEntriesBecomeScalesWhere256IsUnchanged) {
  // The scale is percent x 256 / 100: 25% gives 64, 125% gives 320 and 400% gives 1024. 225%
  // parses (see below) but is not an offered entry, so it maps to nothing. "0%", "100" without a
  // sign, and non-numbers are refused as well.
  const std::vector<std::pair<std::string_view, std::optional<std::string>>> cases = {
      {"25%", "64"},          {"50%", "128"},      {"75%", "192"},         {"100%", "256"},      {"125%", "320"},
      {"150%", "384"},        {"175%", "448"},     {"200%", "512"},        {"250%", "640"},      {"300%", "768"},
      {"350%", "896"},        {"400%", "1024"},    {"225%", std::nullopt}, {"0%", std::nullopt}, {"100", std::nullopt},
      {"abc%", std::nullopt}, {"%", std::nullopt}, {"", std::nullopt}};
  for (const auto& [entry, stored] : cases) EXPECT_EQ(VolumeParameter(entry), stored) << entry;
  // Only the last character is dropped, whatever it is.
  EXPECT_EQ(VolumeEntryPercent("225%"), 225);
  EXPECT_EQ(VolumeEntryPercent("1000"), 100);
  EXPECT_EQ(VolumeEntryPercent("-50%"), -50);
  EXPECT_EQ(VolumeEntryPercent("abc%"), std::nullopt);
  EXPECT_EQ(VolumeEntryPercent("1 0%"), std::nullopt);
}

TEST(Choices, JobVideoCodecLeavesContainerNamesToTheContainer) {
  // Encoder names that the job passes on come back unchanged.
  for (std::string_view name : {"mpeg4", "libxvid", "mpeg1video", "mpeg2video", "msmpeg4", "msmpeg4v2", "h263", "h263p",
                                "dvvideo", "mjpeg", "wmv1", "wmv2", "libx264"})
    EXPECT_EQ(JobVideoCodec(name), name);
  // Container names, wmv3, "MPEG4" in upper case, "x264" and the empty name give an empty codec,
  // leaving the choice to the container.
  for (std::string_view name : {"mov", "3gp", "3g2", "flv", "swf", "wmv3", "MPEG4", "", "x264"})
    EXPECT_EQ(JobVideoCodec(name), "") << name;
}

TEST(Choices, EncodersMissingFromThisBuildAreRenamed) {
  // EncoderInThisBuild maps names to the encoders this build has. libfaac and both AMR names
  // become aac, libflac becomes flac, and vorbis becomes libvorbis. Other names, an upper-case
  // spelling and the empty name come back unchanged.
  const std::vector<std::pair<std::string_view, std::string_view>> cases = {{"libfaac", "aac"},
                                                                            {"libflac", "flac"},
                                                                            {"vorbis", "libvorbis"},
                                                                            {"libopencore_amrnb", "aac"},
                                                                            {"libamr_nb", "aac"},
                                                                            {"libmp3lame", "libmp3lame"},
                                                                            {"ac3", "ac3"},
                                                                            {"LIBFAAC", "LIBFAAC"},
                                                                            {"", ""}};
  for (const auto& [name, built] : cases) EXPECT_EQ(EncoderInThisBuild(name), built);
}

// ---- reading both files -------------------------------------------------------------

class ProfileFiles : public ::testing::Test {
 protected:
  // Each helper overwrites the file in the fixture's directory with the given raw bytes.
  // FormatFile and SettingsFile construct a new TIniFile for the path on every call.
  void Format(const std::string& text) { WriteBytes(Dir / "format.ini", text); }
  void Settings(const std::string& text) { WriteBytes(Dir / "settings.ini", text); }
  TIniFile FormatFile() const { return TIniFile(Dir / "format.ini"); }
  TIniFile SettingsFile() const { return TIniFile(Dir / "settings.ini"); }

  // A fresh temporary directory per test, so settings.ini does not exist unless Settings() writes
  // it.
  TTempDir Dir;
};

TEST_F(ProfileFiles, MissingSectionGivesNullFormatMp4AndDisabledLists) {
  // Only section formatInfo5 exists, so profile 7 finds no section. The reader then returns its
  // defaults: Format "null", FileExt "mp4", and every list disabled with no items and position 0.
  Format("[formatInfo5]\nFormat=avi\n");
  const TProfileFormat format = ReadProfileFormat(FormatFile(), 7);
  EXPECT_FALSE(format.SectionFound);
  EXPECT_EQ(format.Format, "null");
  EXPECT_EQ(format.FileExt, "mp4");
  for (const TChoiceList& list : format.Lists) {
    EXPECT_FALSE(list.Enabled);
    EXPECT_TRUE(list.Items.empty());
    EXPECT_EQ(list.DefaultPosition, 0);
    EXPECT_EQ(list.DefaultItem(), std::nullopt);
  }
  EXPECT_TRUE(format.H264Extras.empty());
}

TEST_F(ProfileFiles, SectionIsReadWithTheRulesOfEachList) {
  // The upper-case section header and the lowercase "format" key are still read. There is no
  // FileExt key, so it stays "mp4".
  Format(
      "[FORMATINFO403]\n"
      "format=PSP\n"
      "VideoSize=\n"
      "iVideoSize=7\n"
      "VideoBitRate=null\n"
      "FrameRate=25,29.97\n"
      "iFrameRate=1\n"
      "VideoEncoder=H264\n"
      "AudioEncoder=\n"
      "SampleRate=24000,48000\n"
      "iSampleRate=x\n"
      "Channel=mono 1 channel,stereo 2 channels,\n"
      "iChannel=-1\n"
      "paraCoder=1\n"
      "paraLevel=30\n");
  const TProfileFormat format = ReadProfileFormat(FormatFile(), 403);
  EXPECT_TRUE(format.SectionFound);
  EXPECT_EQ(format.Format, "PSP");
  EXPECT_EQ(format.FileExt, "mp4");
  // An empty frame size list is one empty choice; an empty encoder list is none.
  EXPECT_TRUE(format.List(olVideoSize).Enabled);
  EXPECT_EQ(format.List(olVideoSize).Items, TItems{""});
  // The position 7 is kept as written, even though the list has only one item. DefaultItem is
  // nullopt because position 7 is out of range.
  EXPECT_EQ(format.List(olVideoSize).DefaultPosition, 7);
  EXPECT_EQ(format.List(olVideoSize).DefaultItem(), std::nullopt);
  EXPECT_FALSE(format.List(olVideoBitRate).Enabled);
  // iFrameRate=1 selects the second item, "29.97".
  EXPECT_EQ(format.List(olFrameRate).DefaultItem(), "29.97");
  EXPECT_EQ(format.List(olVideoEncoder).Items, TItems{"H264"});
  // An empty AudioEncoder value disables that list, and the absent AudioBitRate key disables that
  // one too.
  EXPECT_FALSE(format.List(olAudioEncoder).Enabled);
  EXPECT_FALSE(format.List(olAudioBitRate).Enabled);
  // "x" is not an integer, so the sample rate position falls back to 0.
  EXPECT_EQ(format.List(olSampleRate).DefaultPosition, 0);
  EXPECT_EQ(format.List(olChannel).Items, (TItems{"mono 1 channel", "stereo 2 channels", ""}));
  // A negative position selects no item. The trailing comma leaves an empty third choice.
  EXPECT_EQ(format.List(olChannel).DefaultItem(), std::nullopt);
  // paraLevel comes before paraCoder although the file writes them the other way round, so the
  // order of H264Extras is the reader's own, not the file's.
  const std::vector<std::pair<std::string, std::string>> extras = {{"paraLevel", "30"}, {"paraCoder", "1"}};
  EXPECT_EQ(format.H264Extras, extras);
}

TEST_F(ProfileFiles, H264ExtrasAreCopiedOnlyWhenTheyMeanSomething) {
  // Each case writes a single para key into section 1 and checks whether H264ExtrasToCopy keeps
  // it.
  struct TCase {
    std::string Key, Value;
    bool Copied;
  };
  // paraBitExact is kept only as "true" in any case. The numeric keys need an integer, a leading +
  // included, so "3.0" and "x" are dropped. paraMaxBitrate 0 and paraBufferSize -5 are dropped,
  // while paraCoder 0 is kept and -1 or empty is not.
  const std::vector<TCase> cases = {
      {"paraBitExact", "true", true},   {"paraBitExact", "TRUE", true},   {"paraBitExact", "1", false},
      {"paraBitExact", "false", false}, {"paraMaxBitrate", "1500", true}, {"paraMaxBitrate", "0", false},
      {"paraBufferSize", "-5", false},  {"paraLevel", "30", true},        {"paraLevel", "3.0", false},
      {"paraQscale", "x", false},       {"paraGop", "+250", true},        {"paraCoder", "0", true},
      {"paraCoder", "-1", false},       {"paraCoder", "", false},
  };
  for (const TCase& c : cases) {
    Format("[formatInfo1]\n" + c.Key + "=" + c.Value + "\n");
    const auto copied = H264ExtrasToCopy(ReadProfileFormat(FormatFile(), 1));
    EXPECT_EQ(copied.size(), c.Copied ? 1u : 0u) << c.Key << "=" << c.Value;
    if (c.Copied && copied.size() == 1) {
      EXPECT_EQ(copied[0], std::make_pair(c.Key, c.Value));
    }
  }
}

// Section 403 fills every list with a position. Section 2400 is audio-only with MP3, and 2401 is
// audio-only with an entry that maps to no encoder.
constexpr char kPspLikeFormat[] =
    "[formatInfo403]\n"
    "Format=psp\n"
    "VideoSize=320x240,480x272\n"
    "iVideoSize=1\n"
    "VideoBitRate=384,768\n"
    "iVideoBitRate=1\n"
    "FrameRate=25,29.97\n"
    "iFrameRate=0\n"
    "VideoEncoder=H264,MPEG-4\n"
    "iVideoEncoder=0\n"
    "AudioBitRate=96,128\n"
    "iAudioBitRate=1\n"
    "SampleRate=24000,48000\n"
    "iSampleRate=1\n"
    "AudioEncoder=AAC\n"
    "iAudioEncoder=0\n"
    "Channel=mono 1 channel,stereo 2 channels\n"
    "iChannel=0\n"
    "Volume=50%,100%\n"
    "iVolume=0\n"
    "[formatInfo2400]\n"
    "VideoEncoder=null\n"
    "AudioEncoder=MP3\n"
    "iAudioEncoder=0\n"
    "[formatInfo2401]\n"
    "VideoEncoder=null\n"
    "AudioEncoder=Speex\n";

// With no settings file, each value is the format file's default item, mapped to its stored form.
// Position 1 gives 480x272, 768, 128 and 48000; H264 becomes libx264, AAC becomes libfaac, mono
// becomes "1" and 50% becomes 128. Zoom has no list and comes out as "lbox".
TEST_F(ProfileFiles, NeverEditedProfileConvertsWithItsDefaultChoices) {
  Format(kPspLikeFormat);
  const TProfileValues v = ReadProfileValues(SettingsFile(), FormatFile(), 403);
  EXPECT_EQ(v.VideoSize, "480x272");
  EXPECT_EQ(v.VideoBitRate, "768");
  EXPECT_EQ(v.FrameRate, "25");
  EXPECT_EQ(v.VideoEncoder, "libx264");
  EXPECT_EQ(v.Zoom, "lbox");
  EXPECT_EQ(v.AudioBitRate, "128");
  EXPECT_EQ(v.SampleRate, "48000");
  EXPECT_EQ(v.AudioEncoder, "libfaac");
  EXPECT_EQ(v.Channel, "1");
  EXPECT_EQ(v.Volume, "128");
  EXPECT_TRUE(v.HasVideo());
}

TEST_F(ProfileFiles, StoredValuesWinEvenWhenEmpty) {
  Format(kPspLikeFormat);
  // Stored values are taken as they stand, not mapped again. The empty paraVideoEncoder wins over
  // H264, and an empty video encoder means no video. The stored iVideoSize=0 does not override
  // paraVideoSize.
  Settings(
      "[formatInfo403]\n"
      "paraVideoSize=as source\n"
      "paraVideoBitRate=1000\n"
      "paraVideoEncoder=\n"
      "paraZoom=full\n"
      "paraChannel=2\n"
      "paraVolume=512\n"
      "iVideoSize=0\n");
  const TProfileValues v = ReadProfileValues(SettingsFile(), FormatFile(), 403);
  EXPECT_EQ(v.VideoSize, "as source");
  EXPECT_EQ(v.VideoBitRate, "1000");
  EXPECT_EQ(v.VideoEncoder, "");
  EXPECT_FALSE(v.HasVideo());
  EXPECT_EQ(v.Zoom, "full");
  EXPECT_EQ(v.Channel, "2");
  EXPECT_EQ(v.Volume, "512");
  // Values not stored still come from the profile's defaults.
  EXPECT_EQ(v.FrameRate, "25");
  EXPECT_EQ(v.AudioEncoder, "libfaac");
}

TEST_F(ProfileFiles, WithoutEitherFileAJobGetsItsFallbacksAndAnUnchangedVolume) {
  Format(kPspLikeFormat);
  // Profile 1 has no section, and 2401's audio entry maps to nothing. Both get the same fallback
  // values for every field.
  for (int number : {1, 2401}) {
    const TProfileValues v = ReadProfileValues(SettingsFile(), FormatFile(), number);
    EXPECT_EQ(v.VideoSize, "null") << number;
    EXPECT_EQ(v.VideoBitRate, "512");
    EXPECT_EQ(v.FrameRate, "29.97");
    EXPECT_EQ(v.VideoEncoder, "");
    EXPECT_EQ(v.Zoom, "lbox");
    EXPECT_EQ(v.SampleRate, "44100");
    EXPECT_EQ(v.AudioBitRate, "128");
    // Audio-only, and the unknown "Speex" entry maps to nothing.
    EXPECT_EQ(v.AudioEncoder, "libfaac");
    EXPECT_EQ(v.Channel, "2");
    EXPECT_EQ(v.Volume, "256");
  }
}

TEST_F(ProfileFiles, AudioOnlyProfileTakesItsEncoderAndAVideoJobWithoutAudioListHasNone) {
  // Profile 7 gets a section with only a video encoder. Section 2400's MP3 maps to libmp3lame,
  // while profile 7 has no audio list and gets no audio encoder. The libfaac fallback above came
  // only without a section or with an unknown entry.
  Format(kPspLikeFormat + std::string("[formatInfo7]\nVideoEncoder=MPEG-4\n"));
  EXPECT_EQ(ReadProfileValues(SettingsFile(), FormatFile(), 2400).AudioEncoder, "libmp3lame");
  const TProfileValues video = ReadProfileValues(SettingsFile(), FormatFile(), 7);
  EXPECT_EQ(video.VideoEncoder, "mpeg4");
  EXPECT_EQ(video.AudioEncoder, "");
}

TEST_F(ProfileFiles, ValuesOfOtherProfilesAreNotMixedIn) {
  Format(kPspLikeFormat);
  // Section names must match exactly: neither formatInfo402 nor formatInfo4030, which begins with
  // "403", may leak into profile 403.
  Settings("[formatInfo402]\nparaVideoSize=176x144\nparaVolume=64\n[formatInfo4030]\nparaVolume=1024\n");
  const TProfileValues v = ReadProfileValues(SettingsFile(), FormatFile(), 403);
  EXPECT_EQ(v.VideoSize, "480x272");
  EXPECT_EQ(v.Volume, "128");
}

TEST_F(ProfileFiles, PositionsComeFromTheSettingsWhenStoredAsIntegers) {
  Format(kPspLikeFormat);
  // ProfilePosition takes iX from the settings when it parses as an integer, keeping 0 and -1.
  // "abc", an empty value or a missing key falls back to the format file's position.
  Settings("[formatInfo403]\niVideoSize=0\niFrameRate=-1\niVolume=abc\niChannel=\n");
  const TIniFile settings = SettingsFile();
  const TProfileFormat format = ReadProfileFormat(FormatFile(), 403);
  EXPECT_EQ(ProfilePosition(settings, format, olVideoSize), 0);
  EXPECT_EQ(ProfilePosition(settings, format, olFrameRate), -1);
  EXPECT_EQ(ProfilePosition(settings, format, olVolume), 0);  // the format file's
  EXPECT_EQ(ProfilePosition(settings, format, olChannel), 0);
  EXPECT_EQ(ProfilePosition(settings, format, olVideoBitRate), 1);
  EXPECT_EQ(ProfilePosition(settings, format, olSampleRate), 1);
}

TEST_F(ProfileFiles, DefaultChoicesThatMeanNothingFallBack) {
  // DefaultProfileValue gives nullopt when the default item is empty, as with position 1 after the
  // trailing comma. It does the same when the position is out of range (3 with one item) and when
  // the entry is unknown ("quad", "225%"). AudioEncoder has no position key, so position 0 picks
  // AAC, which maps to libfaac.
  Format(
      "[formatInfo9]\n"
      "VideoSize=320x240,\n"
      "iVideoSize=1\n"
      "VideoEncoder=MPEG-4\n"
      "iVideoEncoder=3\n"
      "Channel=quad\n"
      "Volume=225%\n"
      "AudioEncoder=AAC\n");
  const TProfileFormat format = ReadProfileFormat(FormatFile(), 9);
  EXPECT_EQ(DefaultProfileValue(format, olVideoSize), std::nullopt);
  EXPECT_EQ(DefaultProfileValue(format, olVideoEncoder), std::nullopt);
  EXPECT_EQ(DefaultProfileValue(format, olChannel), std::nullopt);
  EXPECT_EQ(DefaultProfileValue(format, olVolume), std::nullopt);
  EXPECT_EQ(DefaultProfileValue(format, olAudioEncoder), "libfaac");
  // This overload takes an already-read format; each nullopt default becomes a job fallback.
  const TProfileValues v = ReadProfileValues(SettingsFile(), format);
  EXPECT_EQ(v.VideoSize, "null");
  EXPECT_EQ(v.VideoEncoder, "");
  EXPECT_EQ(v.Channel, "2");
  EXPECT_EQ(v.Volume, "256");
  EXPECT_EQ(v.AudioEncoder, "libfaac");
}

// ---- the shipped format file --------------------------------------------------------

class ShippedFormatFile : public ::testing::Test {
 protected:
  // Shared by every test of the fixture. *Formats is walked as (number, format) pairs for the
  // shipped format file.
  static inline const TShippedFormats Formats{};
};

// Digits only, with no sign and not empty: "007" passes, "+5" and "-1" do not.
bool IsInteger(const std::string& text) {
  if (text.empty()) return false;
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The text must start with a digit, parse entirely as a double (eof after extraction) and be above
// 0. "29.97" passes; ".5", "25fps" and "0" do not.
bool IsPositiveNumber(const std::string& text) {
  std::istringstream in(text);
  double value = 0;
  return !text.empty() && (text[0] >= '0' && text[0] <= '9') && (in >> value) && in.eof() && value > 0;
}

// The form is WxH with digits on both sides, each positive and even. "320x240" passes; "321x240",
// "320X240" and "x240" do not.
bool IsEvenFrameSize(const std::string& text) {
  const std::size_t x = text.find('x');
  if (x == std::string::npos) return false;
  const std::string w = text.substr(0, x), h = text.substr(x + 1);
  return IsInteger(w) && IsInteger(h) && std::stoi(w) > 0 && std::stoi(h) > 0 && std::stoi(w) % 2 == 0 &&
         std::stoi(h) % 2 == 0;
}

TEST_F(ShippedFormatFile, HasOneSectionPerProfileAndNoOthers) {
  // The set of section names must equal the set FormatInfoSection builds from every profile
  // number, so there is no missing and no extra section.
  const TIniFile file(TAVO_FORMAT_FILE);
  std::set<std::string> expected;
  for (int number : AllProfileNumbers()) expected.insert(FormatInfoSection(number));
  const std::vector<std::string> sections = file.ReadSections();
  EXPECT_EQ(std::set<std::string>(sections.begin(), sections.end()), expected);
  // A section written twice would read as one: count the headers themselves.
  std::istringstream text(ReadBytes(TAVO_FORMAT_FILE));
  std::string line;
  std::size_t headers = 0;
  while (std::getline(text, line)) headers += !line.empty() && line[0] == '[';
  EXPECT_EQ(headers, expected.size());
}

TEST_F(ShippedFormatFile, EverySectionHasEveryKeyWithDefaultsInsideTheirLists) {
  // Keys as spelled in the file, per section; a missing key would read as its default.
  std::map<std::string, std::set<std::string>> keys;
  // Raw lines are read with blanks and ';' comments skipped. A header line sets the section name
  // between '[' and ']'; any other line adds its text up to '=' as a key.
  std::istringstream text(ReadBytes(TAVO_FORMAT_FILE));
  std::string line, section;
  while (std::getline(text, line)) {
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[')
      section = line.substr(1, line.find(']') - 1);
    else
      keys[section].insert(line.substr(0, line.find('=')));
  }
  // The required keys are Format, FileExt, and each option list's list key and position key.
  std::vector<std::string> required = {"Format", "FileExt"};
  for (const TOptionListKeys& k : kOptionListKeys) {
    required.emplace_back(k.ListKey);
    required.emplace_back(k.PositionKey);
  }
  for (int number : AllProfileNumbers())
    for (const std::string& key : required)
      EXPECT_TRUE(keys[FormatInfoSection(number)].count(key)) << FormatInfoSection(number) << " lacks " << key;
  // An enabled list must have a default that selects a non-empty item in range. A disabled list
  // must keep position 0.
  for (const auto& [number, format] : *Formats) {
    ASSERT_TRUE(format.SectionFound) << number;
    for (int l = 0; l < kOptionListCount; ++l) {
      const TChoiceList& list = format.Lists[l];
      if (list.Enabled)
        EXPECT_TRUE(list.DefaultItem().has_value()) << number << " " << kOptionListKeys[l].ListKey;
      else
        EXPECT_EQ(list.DefaultPosition, 0) << number << " " << kOptionListKeys[l].ListKey;
    }
  }
}

TEST_F(ShippedFormatFile, KeywordsAndExtensionsFitTheNames) {
  const std::set<std::string> keywords = {"ipod", "psp",    "ps3",  "3gp", "3g2",      "avi",  "mov",
                                          "flv",  "mpegts", "mp4",  "asf", "matroska", "mpeg", "dv",
                                          "swf",  "mp3",    "adts", "wav", "ogg",      "ac3",
                                          "webm", "opus",   "flac", "gif"};
  for (const auto& [number, format] : *Formats) {
    // The file's Format value must be one of these known keywords.
    EXPECT_TRUE(keywords.count(format.Format)) << number << " " << format.Format;
    const std::string name(ProfileName(number));
    // The text from the last "(*." in the name must equal "(*." + FileExt + ")". For example,
    // 2406's name ends "(*.ac3)", which requires FileExt "ac3".
    EXPECT_EQ(name.substr(name.rfind("(*.")), "(*." + format.FileExt + ")") << number;
  }
}

TEST_F(ShippedFormatFile, ChoicesAreWellFormedAndKnownToTheOptionPanel) {
  for (const auto& [number, format] : *Formats) {
    for (int l = 0; l < kOptionListCount; ++l) {
      const TChoiceList& list = format.Lists[l];
      // Building a set from the items and comparing sizes detects a choice offered twice.
      const std::set<std::string> unique(list.Items.begin(), list.Items.end());
      EXPECT_EQ(unique.size(), list.Items.size()) << number << " repeats a choice of " << kOptionListKeys[l].ListKey;
      for (const std::string& item : list.Items) {
        const std::string where = std::to_string(number) + " " + std::string(kOptionListKeys[l].ListKey) + " " + item;
        switch (TOptionList(l)) {
          case olVideoSize:
            // A frame size is "as source" or WxH with both sides even.
            EXPECT_TRUE(item == "as source" || IsEvenFrameSize(item)) << where;
            break;
          case olVideoBitRate:
            // A video bit rate is a positive integer or a text that QualityLevel recognises, and
            // the option panel's check must accept it too.
            EXPECT_TRUE((IsInteger(item) && std::stoi(item) > 0) || QualityLevel(item).has_value()) << where;
            EXPECT_TRUE(IsVideoBitRateText(item)) << where << " would be refused by the option panel";
            break;
          case olSampleRate:
            EXPECT_TRUE(item == "as source" || (IsInteger(item) && std::stoi(item) > 0)) << where;
            break;
          case olAudioBitRate:
            EXPECT_TRUE(IsInteger(item) && std::stoi(item) > 0) << where;
            break;
          case olFrameRate:
            EXPECT_TRUE(item == "as source" || IsPositiveNumber(item)) << where;
            break;
          case olVideoEncoder:
            // The encoder, channel and volume lists must use only entries that map to a stored
            // value.
            EXPECT_TRUE(VideoEncoderParameter(item).has_value()) << where;
            break;
          case olAudioEncoder:
            EXPECT_TRUE(AudioEncoderParameter(item).has_value()) << where;
            break;
          case olChannel:
            EXPECT_TRUE(ChannelParameter(item).has_value()) << where;
            break;
          case olVolume:
            EXPECT_TRUE(VolumeParameter(item).has_value()) << where;
            break;
        }
      }
    }
  }
}

// The audio categories: the first catalogue's and the newer one.
bool AudioCategory(int number) { return CategoryOfProfile(number) == 24 || CategoryOfProfile(number) == 30; }
// Animated GIF has no sound.
bool SilentCategory(int number) { return CategoryOfProfile(number) == 31; }

// An audio category disables the video encoder, size, bit rate and frame rate lists. The silent
// category disables all five audio lists and skips the rest. Every other profile needs its audio
// lists and a default volume of 256, which leaves the volume unchanged.
TEST_F(ShippedFormatFile, OnlyTheAudioCategoriesAreAudioOnlyAndEveryProfileButGifHasSound) {
  for (const auto& [number, format] : *Formats) {
    const bool audioOnly = AudioCategory(number);
    EXPECT_EQ(format.List(olVideoEncoder).Enabled, !audioOnly) << number;
    if (audioOnly) {
      for (TOptionList l : {olVideoSize, olVideoBitRate, olFrameRate}) EXPECT_FALSE(format.List(l).Enabled) << number;
    }
    if (SilentCategory(number)) {
      for (TOptionList l : {olAudioEncoder, olAudioBitRate, olSampleRate, olChannel, olVolume})
        EXPECT_FALSE(format.List(l).Enabled) << number;
      continue;
    }
    EXPECT_TRUE(format.List(olAudioEncoder).Enabled) << number;
    EXPECT_TRUE(format.List(olSampleRate).Enabled) << number;
    EXPECT_TRUE(format.List(olChannel).Enabled) << number;
    EXPECT_TRUE(format.List(olVolume).Enabled) << number;
    EXPECT_EQ(DefaultProfileValue(format, olVolume), "256") << number << " changes the volume by default";
  }
}

TEST_F(ShippedFormatFile, H263ProfilesOfferOnlyPictureSizesTheStandardHas) {
  const std::set<std::string> sizes = {"128x96", "176x144", "352x288", "704x576"};
  for (const auto& [number, format] : *Formats) {
    const TItems& encoders = format.List(olVideoEncoder).Items;
    // A profile counts as H.263 when any of its video entries maps to h263, 3gp or 3g2; its sizes
    // must then all come from this set.
    const bool h263 = std::any_of(encoders.begin(), encoders.end(), [](const std::string& e) {
      const auto stored = VideoEncoderParameter(e);
      return stored == "h263" || stored == "3gp" || stored == "3g2";
    });
    if (!h263) continue;
    for (const std::string& size : format.List(olVideoSize).Items)
      EXPECT_TRUE(sizes.count(size)) << number << " " << size;
  }
}

TEST_F(ShippedFormatFile, H264ExtrasComeExactlyWithTheH264Choice) {
  // Profiles with an H.264 entry need all five extras, and profiles without one may have none.
  const std::vector<std::string_view> required = {"paraMaxBitrate", "paraBufferSize", "paraLevel", "paraGop",
                                                  "paraCoder"};
  for (const auto& [number, format] : *Formats) {
    const TItems& encoders = format.List(olVideoEncoder).Items;
    const bool h264 =
        std::any_of(encoders.begin(), encoders.end(), [](const std::string& e) { return IsH264Entry(e); });
    std::map<std::string, std::string> extras(format.H264Extras.begin(), format.H264Extras.end());
    if (!h264) {
      EXPECT_TRUE(extras.empty()) << number;
      continue;
    }
    for (std::string_view key : required) EXPECT_TRUE(extras.count(std::string(key))) << number << " " << key;
    // Every extra the file holds must also pass H264ExtrasToCopy, so none is silently left out of
    // a job.
    EXPECT_EQ(H264ExtrasToCopy(format).size(), extras.size()) << number << ": an extra would not be copied";
    const int coder = std::atoi(extras["paraCoder"].c_str());
    EXPECT_TRUE(coder == 0 || coder == 1) << number;
    // The Baseline keyword goes with CAVLC.
    if (format.Format == "ipod") {
      // These profiles must use coder 0.
      EXPECT_EQ(coder, 0) << number;
    }
  }
}

TEST_F(ShippedFormatFile, NeverEditedProfilesConvertWithTheirOwnChoicesNotTheFallbacks) {
  // No settings file is in the fresh directory, so every value comes from the shipped defaults.
  TTempDir dir;
  const TIniFile noSettings(dir / "settings.ini");
  for (const auto& [number, format] : *Formats) {
    const TProfileValues v = ReadProfileValues(noSettings, format);
    // A profile has video exactly when it is outside the audio categories.
    EXPECT_EQ(v.HasVideo(), !AudioCategory(number)) << number;
    if (v.HasVideo()) {
      EXPECT_NE(v.VideoSize, "null") << number;
      // The HDR profiles keep the source's size (HDR clips come from 4K cameras and phones).
      EXPECT_TRUE(IsEvenFrameSize(v.VideoSize) || (format.KeepHdr && v.VideoSize == kAsSource))
          << number << " " << v.VideoSize;
      // The newer profiles keep the source's rate unless one is chosen.
      EXPECT_TRUE(IsPositiveNumber(v.FrameRate) || (number >= 2500 && v.FrameRate == "as source")) << number;
    }
    if (SilentCategory(number)) {
      EXPECT_EQ(v.AudioEncoder, "") << number;
      continue;
    }
    // The job's audio encoder is the plain mapped name of the default entry, not the
    // EncoderInThisBuild rename. The dereferences rely on enabled lists with in-range defaults,
    // checked above.
    EXPECT_EQ(v.AudioEncoder, *AudioEncoderParameter(*format.List(olAudioEncoder).DefaultItem())) << number;
    EXPECT_EQ(v.Volume, "256") << number;
  }
}

TEST(ProfileEncoders, AMissingEncoderIsNamedWithItsKind) {
  // without(missing) builds an availability check that answers true for every name except those in
  // missing.
  const auto without = [](std::set<std::string> missing) {
    return [missing](const std::string& name) { return missing.count(name) == 0; };
  };
  const struct {
    const char* Video;
    const char* Audio;
    std::set<std::string> Missing;
    const char* Reason;
  } cases[] = {
      {"libx265", "libfaac", {"libx265"}, "needs the video encoder libx265, which the loaded FFmpeg libraries do not have"},
      {"libx264", "libopus", {"libopus"}, "needs the audio encoder libopus, which the loaded FFmpeg libraries do not have"},
      // The stored name is the one this build knows it by.
      {"mpeg4", "libfaac", {"aac"}, "needs the audio encoder aac, which the loaded FFmpeg libraries do not have"},
      {"", "libflac", {"flac", "libx265"}, "needs the audio encoder flac, which the loaded FFmpeg libraries do not have"},
      // No video in the profile, no sound, or the container's own encoder: nothing to check.
      {"", "alac", {"libx265"}, ""},
      {"libsvtav1", "", {"aac"}, ""},
      {"wmv3", "libfaac", {"wmv3"}, ""},
  };
  // MissingEncoderReason checks the name this build knows, so libfaac is looked up as aac and
  // libflac as flac. An empty encoder skips its kind, and wmv3, which JobVideoCodec leaves to the
  // container, is not checked.
  for (const auto& c : cases) {
    TProfileValues values;
    values.VideoEncoder = c.Video;
    values.AudioEncoder = c.Audio;
    EXPECT_EQ(MissingEncoderReason(values, without(c.Missing)), c.Reason) << c.Video << " " << c.Audio;
  }
}

// The first catalogue's 115 sections as shipped before the newer categories
// came: users' stored settings are keyed by these numbers and choices.
TEST_F(ShippedFormatFile, FirstCatalogueSectionsAreUnchangedAndComeFirst) {
  // Walks the raw file. A blank line ends the current section. A "[formatInfo" header is parsed
  // with atoi from offset 11, just past that prefix, so "[formatInfo2406]" gives 2406.
  std::istringstream text(ReadBytes(TAVO_FORMAT_FILE));
  std::string line, oldSections;
  int section = -1;
  bool newerSeen = false;
  while (std::getline(text, line)) {
    if (line.empty()) {
      section = -1;
      continue;
    }
    if (line[0] == ';') continue;
    if (line.rfind("[formatInfo", 0) == 0) {
      section = std::atoi(line.c_str() + 11);
      // The first newer number is ProfileNumber(kFirstCatalogueCategories, 0). Once a header at or
      // above it appears, any older header after it fails.
      if (section >= ProfileNumber(kFirstCatalogueCategories, 0))
        newerSeen = true;
      else
        EXPECT_FALSE(newerSeen) << line << " comes after a newer section";
    }
    // Headers and keys of first-catalogue sections are joined line by line and hashed with FNV-1a,
    // so any byte change in them fails the comparison.
    if (section >= 0 && section < ProfileNumber(kFirstCatalogueCategories, 0)) oldSections += line + "\n";
  }
  uint64_t hash = 0xcbf29ce484222325ull;  // FNV-1a
  for (unsigned char c : oldSections) hash = (hash ^ c) * 0x100000001b3ull;
  EXPECT_EQ(hash, 0x8db77b05de62019bull) << "a section of the first 115 profiles changed";

  int firstProfiles = 0;
  // The profile count is taken again directly from the catalogue, independent of the first test.
  for (const TProfileCategory& category : ProfileCategories())
    if (category.Number < kFirstCatalogueCategories) firstProfiles += int(category.Profiles.size());
  EXPECT_EQ(firstProfiles, kFirstCatalogueProfiles);
}

TEST_F(ShippedFormatFile, NewerProfilesStreamFromTheWebAndOfferQualityOnlyWhereTheEncoderHasIt) {
  const std::set<std::string> mp4 = {"mp4", "m4a", "m4v", "mov"};
  for (const auto& [number, format] : *Formats) {
    if (number < ProfileNumber(kFirstCatalogueCategories, 0)) {
      // First-catalogue profiles set none of FastStart, KeepOrientation or a video preset.
      EXPECT_FALSE(format.FastStart || format.KeepOrientation || !format.VideoPreset.empty()) << number;
      continue;
    }
    // Newer profiles use FastStart exactly when their extension is in the mp4 family set above.
    EXPECT_EQ(format.FastStart, mp4.count(format.FileExt) == 1) << number;
    const TItems& encoders = format.List(olVideoEncoder).Items;
    for (const std::string& rate : format.List(olVideoBitRate).Items) {
      // For each quality level offered, every video entry's job codec must have
      // ConstantQualityOptions at that level.
      const std::optional<int> level = QualityLevel(rate);
      if (!level) continue;
      for (const std::string& encoder : encoders)
        EXPECT_TRUE(ConstantQualityOptions(JobVideoCodec(*VideoEncoderParameter(encoder)), *level).has_value())
            << number << " offers " << rate << " with " << encoder;
    }
  }
}

// MPEG-2 jobs take the DVD target, whose peak rate is 9000 kbit/s.
TEST_F(ShippedFormatFile, MpegTwoBitRatesStayWithinTheDvdPeak) {
  for (const auto& [number, format] : *Formats) {
    const TItems& encoders = format.List(olVideoEncoder).Items;
    // Only profiles with an entry mapping to mpeg2video are checked. stoi reads each bit rate as
    // an integer, which must be at most 9000.
    if (std::none_of(encoders.begin(), encoders.end(),
                     [](const std::string& e) { return VideoEncoderParameter(e) == "mpeg2video"; }))
      continue;
    for (const std::string& rate : format.List(olVideoBitRate).Items) EXPECT_LE(std::stoi(rate), 9000) << number;
  }
}

// ---- tavo-cli profiles ------------------------------------------------------------------

TEST(ProfilesCommand, ListsEveryProfileWithContainerAndExtension) {
  int status = -1;
  // Runs the built command-line tool with "profiles" and captures its output and exit status.
  const std::string out = RunCommand(std::string(TAVO_CLI) + " profiles", &status);
  EXPECT_EQ(status, 0);
  std::istringstream lines(out);
  std::string line;
  std::vector<std::string> seen;
  const TIniFile file(TAVO_FORMAT_FILE);
  while (std::getline(lines, line)) seen.push_back(line);
  const std::vector<int> numbers = AllProfileNumbers();
  ASSERT_EQ(seen.size(), numbers.size()) << out;
  // One line per profile in AllProfileNumbers order: number, name, Format and FileExt, separated
  // by tabs.
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    const TProfileFormat format = ReadProfileFormat(file, numbers[i]);
    EXPECT_EQ(seen[i], std::to_string(numbers[i]) + "\t" + std::string(ProfileName(numbers[i])) + "\t" + format.Format +
                           "\t" + format.FileExt);
  }
  EXPECT_EQ(seen[0], "0\tiPod Video MPEG-4 (*.mp4)\tipod\tmp4");
  EXPECT_EQ(seen.back(), "3101\tAnimated GIF for Documents (320 px) (*.gif)\tgif\tgif");
}

TEST(ProfilesCommand, RefusesArguments) {
  int status = -1;
  // An extra argument must end the tool with status 2; the shell's 2>/dev/null discards its error
  // text.
  RunCommand(std::string(TAVO_CLI) + " profiles extra 2>/dev/null", &status);
  EXPECT_EQ(status, 2);
}

}  // namespace
}  // namespace tavo
