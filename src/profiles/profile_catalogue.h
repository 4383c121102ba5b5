#pragma once
// The fixed catalogue of output profiles: categories of named profiles, each
// profile known by its number (category x 100 + position, both from 0).
#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavo {

// Capacity of a profile name table (categories x positions).
inline constexpr int kMaxProfileCategories = 51;
inline constexpr int kMaxProfilesPerCategory = 51;
inline constexpr int kProfileCategoryCount = 32;
inline constexpr int kProfileCount = 139;
// The categories of the first catalogue (numbers 0 .. 24, 115 profiles);
// their numbers and stored settings never change.
inline constexpr int kFirstCatalogueCategories = 25;
inline constexpr int kFirstCatalogueProfiles = 115;
inline constexpr int kProfileNumberBase = 100;
// A category expanded while the list is built shows this many positions at
// most; one expanded by the mouse shows up to kProfilesShownOnExpand.
inline constexpr int kProfilesShownAtBuild = 31;
inline constexpr int kProfilesShownOnExpand = 50;

struct TProfileCategory {
  int Number;
  std::string_view Name;
  std::span<const std::string_view> Profiles;  // position 0 first
};

// The categories in catalogue order (numbers 0 .. kProfileCategoryCount - 1).
std::span<const TProfileCategory> ProfileCategories();

constexpr int ProfileNumber(int category, int position) { return category * kProfileNumberBase + position; }
// Meaningful for non-negative numbers only.
constexpr int CategoryOfProfile(int number) { return number / kProfileNumberBase; }
constexpr int PositionOfProfile(int number) { return number % kProfileNumberBase; }

// Empty when the number or the category names nothing.
std::string_view ProfileName(int number);
std::string_view CategoryName(int category);
bool IsProfileNumber(int number);

// The profile whose name is exactly this text (case and blanks count).
std::optional<int> FindProfileByName(std::string_view name);

// Every profile number in catalogue order.
std::vector<int> AllProfileNumbers();

// A window's own table of profile names by category and position, as the
// profile list fills it; an empty name means no profile.
class TProfileNames {
 public:
  void Clear();
  // Copies one category's names from the catalogue; other categories stay.
  void StoreCategory(int category);
  void StoreAll();
  // Empty outside the table or where no profile is stored.
  const std::string& Name(int category, int position) const;

 private:
  std::array<std::array<std::string, kMaxProfilesPerCategory>, kMaxProfileCategories> FNames;
};

}  // namespace tavo
