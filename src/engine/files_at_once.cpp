#include "engine/files_at_once.h"

#include <sched.h>

#include <algorithm>
#include <thread>

#include "engine/task_component.h"
#include "media/ffapi.h"

namespace tavo {
namespace {

// About the pixels per frame one core keeps pace with, decoding and encoding
// together: 640x480 and 720x576 count as one core, 1280x720 as two, 1920x1080
// as five.
constexpr long long kPixelsPerCore = 400000;
constexpr long long kDecodeShare = 4;

}  // namespace

int AvailableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return count;
  }
  return std::max(1, int(std::thread::hardware_concurrency()));
}

TJobSize JobSizeOf(const TCustomFFmpeg& job) {
  TJobSize size;
  long long largestSource = 0;
  for (const auto& input : job.Inputs()) {
    if (!input || !input->Ctx) continue;
    for (unsigned i = 0; i < input->Ctx->nb_streams; ++i) {
      const AVCodecParameters* par = input->Ctx->streams[i]->codecpar;
      if (par && par->codec_type == AVMEDIA_TYPE_VIDEO)
        largestSource = std::max(largestSource, (long long)par->width * par->height);
    }
  }
  for (const auto& output : job.Outputs()) {
    if (!output) continue;
    for (const TOutputStream& stream : output->Streams) {
      if (stream.MediaType != AVMEDIA_TYPE_VIDEO || stream.StreamCopy) continue;
      long long encoded = stream.Enc ? (long long)stream.Enc->width * stream.Enc->height : 0;
      // A size still to come from the source ("as source") is the source's.
      if (encoded <= 0) encoded = largestSource;
      size.EncodedPixels = std::max(size.EncodedPixels, encoded);
      size.DecodedPixels = largestSource;
    }
  }
  return size;
}

int JobCores(const TJobSize& job, int cores) {
  // Decoding counts for a quarter: a big source scaled down for a small
  // encoder leaves cores idle in its serial steps (a 1080p source to 320x240
  // converts faster two files at once than one on two cores).
  const long long pixels = std::max(job.DecodedPixels / kDecodeShare, job.EncodedPixels);
  const long long needed = (pixels + kPixelsPerCore / 2) / kPixelsPerCore;
  return int(std::clamp<long long>(needed, 1, std::max(cores, 1)));
}

int AutomaticFilesAtOnce(const std::vector<TJobSize>& jobs, int cores) {
  cores = std::max(cores, 1);
  if (jobs.empty()) return 1;
  long long sum = 0;
  for (const TJobSize& job : jobs) sum += JobCores(job, cores);
  // cores / mean, rounded down: cores * count / sum.
  return int(std::clamp<long long>(cores * (long long)jobs.size() / sum, 1, cores));
}

int FilesAtOnceFor(int stored, const TCustomDOdiduZER& component, int cores) {
  cores = std::max(cores, 1);
  if (stored > 0) return std::min(stored, cores);
  std::vector<TJobSize> jobs;
  for (int i = 0; i < component.TaskCount(); ++i) jobs.push_back(JobSizeOf(component.Tasks().Item(i)));
  return AutomaticFilesAtOnce(jobs, cores);
}

}  // namespace tavo
