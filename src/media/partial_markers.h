#pragma once
// Markers of partial files: one small record per partial file, kept in the
// user's state folder ($XDG_STATE_HOME/tavo/partial, by default
// ~/.local/state/tavo/partial), naming the file by path, device and inode and
// its writer by host, boot and process. A partial file is this program's to
// remove only when such a record names it and its writer is gone; a file of
// the same name without one, or another file put there since, is left alone.
#include <sys/types.h>

#include <string>
#include <vector>

namespace tavo {

// The folder holding the markers; "" when there is no home to put it in.
std::string PartialMarkerDir();

// Records the partial file (an absolute path) as being written by this
// process: the marker's path, or "" when it could not be written (the file
// is then simply not removed by later runs).
std::string WritePartialMarker(const std::string& partialPath, dev_t device, ino_t inode);
void RemovePartialMarker(const std::string& markerPath);
// Removes the marker of a partial file that is gone (removed by whoever could
// prove it abandoned), when the marker names that path.
void ForgetPartialMarker(const std::string& partialPath, dev_t device, ino_t inode);

// Partial files in folder whose writer has died (killed, crashed, the
// computer switched off): removed when their marker proves them ours and the
// file at that name is still the one recorded. The names removed.
std::vector<std::string> SweepAbandonedPartials(const std::string& folder);

// Whether the process that wrote a marker still runs: pid on this host with
// the same start time since the same boot. Unknown counts as running.
bool WriterRunning(const std::string& host, const std::string& boot, pid_t pid, unsigned long long startTime);
// This process's start time (clock ticks since boot), 0 when unknown.
unsigned long long ProcessStartTime(pid_t pid);
std::string BootId();
std::string HostName();

}  // namespace tavo
