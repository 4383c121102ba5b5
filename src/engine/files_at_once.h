#pragma once
// How many files a run converts at once: a number chosen by the user, or
// Automatic, which fills the cores without crowding them. A big picture keeps
// several cores busy with one file (frame-threaded decoding, sliced
// encoding); small pictures and sound leave most of them idle, so several
// such files run side by side.
#include <vector>

namespace tavo {

class TCustomDOdiduZER;
class TCustomFFmpeg;

// The cores this process may run on (its CPU affinity), at least 1.
int AvailableCores();

// What a job decodes and encodes: the largest picture it decodes and the
// largest it encodes, in pixels; 0 for a job that encodes no picture (sound
// only, or the picture copied as it is).
struct TJobSize {
  long long DecodedPixels = 0;
  long long EncodedPixels = 0;
};

TJobSize JobSizeOf(const TCustomFFmpeg& job);

// The cores one job keeps busy on its own, 1..cores.
int JobCores(const TJobSize& job, int cores);

// As many files at once as the cores hold, given what each job keeps busy on
// its own (the mean over the jobs): 1..cores.
int AutomaticFilesAtOnce(const std::vector<TJobSize>& jobs, int cores);

// The count a run of the component's tasks uses for a stored preference (0
// Automatic, else that count, at most the cores).
int FilesAtOnceFor(int stored, const TCustomDOdiduZER& component, int cores = AvailableCores());

}  // namespace tavo
