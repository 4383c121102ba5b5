#pragma once
// What a file name given to the file layer means on disk: the file it opens
// (after the prefixes the layer understands), whether two names open the same
// file, and removing a file a job wrote.
#include <string>
#include <string_view>

namespace tavo {

// The path the file layer opens for name: the name itself, or what follows
// "unicode:utf8:" or a "subfile,...:" prefix; empty for a URL of a network
// or pipe protocol, which names no local file.
std::string LocalFilePath(std::string_view name);

// True when both names open the same file: the same inode (links, "..",
// prefixes), or, for a file that does not exist yet, the same resolved path.
bool SameFile(std::string_view a, std::string_view b);

// Removes the regular file the name opens (a link's target, never the link
// alone; never a device or a pipe). With onlyEmpty, only a file of 0 bytes.
// True when a file was removed.
bool RemoveWrittenFile(std::string_view name, bool onlyEmpty);

}  // namespace tavo
