/*
 * Keeps the rows the profile list shows. Build makes headers and profile rows from the catalogue
 * and from the names table FNames. Expand and Collapse insert or erase the profile rows directly
 * after a header. ShowMatching replaces FRows with filtered rows and keeps the full rows in
 * FBeforeSearch. SaveState writes from FBeforeSearch during a search, so the collapse states
 * survive it.
 */
#include "profiles/profile_list.h"

namespace tavo {

namespace {

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return lower;
}

// Only text is lowered, so lowerPart must already be lowercase.
bool Holds(std::string_view text, const std::string& lowerPart) {
  return Lower(text).find(lowerPart) != std::string::npos;
}

// A profile row holds only its number; its name is read from FNames whenever Text is asked.
TItemInfo ProfileRow(int category, int position) {
  TItemInfo item;
  item.IsProfile = true;
  item.Number = ProfileNumber(category, position);
  return item;
}

}  // namespace

TProfileList::TProfileList() : FNames(std::make_unique<TProfileNames>()) {}

void TProfileList::Build(const TSettingsFile& settings) {
  FRows.clear();
  FSearch.clear();
  FBeforeSearch.clear();
  FNames->Clear();
  for (const TProfileCategory& category : ProfileCategories()) {
    TItemInfo header;
    header.IsCategory = true;
    header.CategoryName = std::string(category.Name);
    header.Number = category.Number;
    header.Collapsed = settings.CategoryCollapsed(category.Number);
    FRows.push_back(header);
    // Names are stored for collapsed categories too, because Expand reads names without storing
    // them again.
    FNames->StoreCategory(category.Number);
    if (header.Collapsed) continue;
    // Only positions with a non-empty name get a row. Build looks at kProfilesShownAtBuild
    // positions, while Expand and a search look at kProfilesShownOnExpand.
    for (int p = 0; p < kProfilesShownAtBuild; ++p)
      if (!FNames->Name(category.Number, p).empty()) FRows.push_back(ProfileRow(category.Number, p));
  }
}

bool TProfileList::SaveState(TSettingsFile& settings) const {
  bool ok = true;
  // During a search, FRows holds filtered headers that are never collapsed, so the rows from
  // before the search are written instead. Every header is written even after a failure, and the
  // result is false if any write failed.
  for (const TItemInfo& item : FSearch.empty() ? FRows : FBeforeSearch)
    if (item.IsCategory) ok = settings.SetCategoryCollapsed(item.Number, item.Collapsed) && ok;
  return ok;
}

void TProfileList::ShowMatching(std::string_view text) {
  const std::string search = Lower(text);
  // A text that lowers to the current search, such as "ABC" after "abc", changes nothing.
  if (search == FSearch) return;
  // Rows are stashed only when going from no search to a search, so moving from one search to
  // another keeps the original list.
  if (FSearch.empty()) FBeforeSearch = FRows;
  FSearch = search;
  if (search.empty()) {
    FRows = std::move(FBeforeSearch);
    FBeforeSearch.clear();
    return;
  }
  FRows.clear();
  for (const TProfileCategory& category : ProfileCategories()) {
    FNames->StoreCategory(category.Number);
    // A category whose name matches keeps all its named profiles, whether or not their own names
    // match.
    const bool wholeCategory = Holds(category.Name, search);
    std::vector<TItemInfo> profiles;
    for (int p = 0; p < kProfilesShownOnExpand; ++p) {
      const std::string name = FNames->Name(category.Number, p);
      if (!name.empty() && (wholeCategory || Holds(name, search))) profiles.push_back(ProfileRow(category.Number, p));
    }
    if (profiles.empty()) continue;
    TItemInfo header;
    header.IsCategory = true;
    header.CategoryName = std::string(category.Name);
    header.Number = category.Number;
    // Filtered headers keep Collapsed false, which matches the profile rows that follow them.
    FRows.push_back(header);
    FRows.insert(FRows.end(), profiles.begin(), profiles.end());
  }
}

void TProfileList::Toggle(int row) {
  if (row < 0 || row >= Count() || !FRows[row].IsCategory) return;
  if (FRows[row].Collapsed)
    Expand(row);
  else
    Collapse(row);
}

void TProfileList::Expand(int row) {
  if (row < 0 || row >= Count() || !FRows[row].IsCategory || !FRows[row].Collapsed) return;
  const int category = FRows[row].Number;
  int at = row + 1;
  // Each row goes below the previous one, so the profiles keep their position order.
  for (int p = 0; p < kProfilesShownOnExpand; ++p)
    if (!FNames->Name(category, p).empty()) FRows.insert(FRows.begin() + at++, ProfileRow(category, p));
  FRows[row].Collapsed = false;
}

void TProfileList::Collapse(int row) {
  if (row < 0 || row >= Count() || !FRows[row].IsCategory || FRows[row].Collapsed) return;
  auto first = FRows.begin() + row + 1;
  auto last = first;
  while (last != FRows.end() && !last->IsCategory) ++last;
  FRows.erase(first, last);
  FRows[row].Collapsed = true;
}

std::string TProfileList::Text(int row) const {
  // at() throws std::out_of_range for a row outside the list.
  const TItemInfo& item = FRows.at(row);
  if (item.IsCategory) return item.CategoryName;
  return FNames->Name(CategoryOfProfile(item.Number), PositionOfProfile(item.Number));
}

// Linear and case-sensitive. If a profile has the same name as a category, or as another profile,
// the earlier row wins.
std::optional<int> TProfileList::FindRow(std::string_view text) const {
  for (int row = 0; row < Count(); ++row)
    if (Text(row) == text) return row;
  return std::nullopt;
}

}  // namespace tavo
