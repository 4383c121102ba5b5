#pragma once
// The two-level profile list without its widget: category header rows, each
// followed by its profile rows while expanded. The main window and the
// settings editor each keep one, with its own table of names.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "profiles/profile_catalogue.h"
#include "profiles/settings_file.h"

namespace tavo {

// One row of the list.
struct TItemInfo {
  bool IsProfile = false;
  bool IsCategory = false;
  std::string CategoryName;  // header rows only
  bool Collapsed = false;    // header rows: the profiles are hidden
  int Number = 0;            // header rows: category number; profile rows: profile number
};

class TProfileList {
 public:
  TProfileList();

  // Rebuilds every row: one header per category, collapsed as the settings'
  // "lstformat" section says (missing keys: collapsed); an expanded category
  // shows its first kProfilesShownAtBuild positions.
  void Build(const TSettingsFile& settings);
  // Writes every header's collapse state to "lstformat" (the states of the
  // whole list, also while it shows only what matches a search).
  bool SaveState(TSettingsFile& settings) const;

  // Only what matches the text (letters in any case): a category whose name
  // holds it with all its profiles, else the profiles whose names hold it
  // under their category's header; categories without a match are left out.
  // An empty text gives back the list as it was before the search.
  void ShowMatching(std::string_view text);
  const std::string& Search() const { return FSearch; }

  // A collapsed header gets the profiles of its first kProfilesShownOnExpand
  // positions directly below it; an expanded one loses the profile rows that
  // follow it. Other rows are left alone.
  void Toggle(int row);
  void Expand(int row);
  void Collapse(int row);

  int Count() const { return static_cast<int>(FRows.size()); }
  const TItemInfo& Item(int row) const { return FRows.at(row); }
  // A header's category name or a profile's name.
  std::string Text(int row) const;
  // The first row whose text is exactly this; none when no row has it.
  std::optional<int> FindRow(std::string_view text) const;

  const TProfileNames& Names() const { return *FNames; }

 private:
  std::vector<TItemInfo> FRows;
  std::string FSearch;
  std::vector<TItemInfo> FBeforeSearch;  // the rows while a search is shown
  std::unique_ptr<TProfileNames> FNames;  // 51 x 51 names: kept off the stack
};

}  // namespace tavo
