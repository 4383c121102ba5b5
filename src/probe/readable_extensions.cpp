/*
 * Gathers the file name extensions of every demuxer the loaded libraries offer, skipping the text
 * and single-picture demuxers. It also adds the extensions from kAliases for each demuxer whose
 * full name matches an alias. A std::set collects them all, so the result comes out sorted, with
 * each extension once.
 */
#include "probe/readable_extensions.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <string_view>

#include "media/ffapi.h"

namespace tavo {
namespace {

// Demuxers of text (subtitles, text art, metadata) and of single pictures.
bool LeftOut(std::string_view name) {
  static constexpr std::string_view kText[] = {
      "tty",      "srt",   "ass",      "webvtt", "microdvd", "subviewer", "subviewer1", "sami", "realtext",
      "jacosub",  "mpl2",  "mpsub",    "pjs",    "stl",      "vplayer",   "aqtitle",    "lrc",  "scc",
      "ffmetadata", "sup", "dvbsub",   "dvbtxt", "image2",   "vobsub"};
  if (std::find(std::begin(kText), std::end(kText), name) != std::end(kText)) return true;
  // Any demuxer name that ends in "_pipe" is left out.
  return name.size() > 5 && name.substr(name.size() - 5) == "_pipe";  // pictures read one by one
}

// Extensions files carry for what a demuxer reads without naming them.
struct TAlias {
  const char* Demuxer;
  const char* Extensions;
};
constexpr TAlias kAliases[] = {
    {"ogg", "ogg,oga,ogv,ogx,opus,spx"}, {"mov,mp4,m4a,3gp,3g2,mj2", "m4v,m4b,mp4,mov"},
    {"mpegts", "ts,mts,m2ts,m2t,tp"},     {"matroska,webm", "mkv,mka,webm,mk3d"},
    {"mpeg", "mpg,mpeg,vob,mod,vro"},     {"asf", "asf,wmv,wma"},
    {"rm", "rm,rmvb,ra,ram"},             {"mp3", "mp3"},
};

void AddList(std::set<std::string>& into, std::string_view list) {
  size_t start = 0;
  // The <= lets the piece after the last comma be read. For "mp4, M4A," this gives "mp4" and
  // "m4a", and the empty piece after the final comma is dropped.
  while (start <= list.size()) {
    size_t end = list.find(',', start);
    if (end == std::string_view::npos) end = list.size();
    std::string ext(list.substr(start, end - start));
    ext.erase(std::remove_if(ext.begin(), ext.end(), [](unsigned char c) { return std::isspace(c); }), ext.end());
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (!ext.empty()) into.insert(ext);
    start = end + 1;
  }
}

}  // namespace

std::vector<std::string> ReadableExtensions() {
  // The function pointer is null when the libraries are not loaded.
  if (!ff::av_demuxer_iterate) return {};
  std::set<std::string> extensions;
  void* state = nullptr;
  while (const AVInputFormat* format = ff::av_demuxer_iterate(&state)) {
    if (!format->name || LeftOut(format->name)) continue;
    if (format->extensions) AddList(extensions, format->extensions);
    // Alias keys are whole demuxer names, commas included, as in "mov,mp4,m4a,3gp,3g2,mj2".
    for (const TAlias& alias : kAliases)
      if (std::string_view(format->name) == alias.Demuxer) AddList(extensions, alias.Extensions);
  }
  return {extensions.begin(), extensions.end()};
}

}  // namespace tavo
