#pragma once
// Submitting rows of the file list to a Slurm cluster as one job array, and
// submitting again what did not get done. Shared by tavo-cli farm and the
// window's "Convert on Cluster…".
#include <optional>
#include <string>
#include <vector>

#include "profiles/farm_job.h"
#include "profiles/file_record.h"

namespace tavo {

struct TFarmSubmitted {
  std::optional<TFarmJob> Job;  // set on success
  std::string SlurmJob;         // the job id sbatch gave
  std::string Error;            // why nothing was submitted
};

// Checks that sbatch is on PATH, that every source is a readable file and
// that the output folder is (or can be made) a writable folder; then makes
// the job folder and submits one array task per row. Nothing is left behind
// when it fails. facts: Profile, OutDir, AtOnce, Partition, TimeLimit, Program.
TFarmSubmitted SubmitFarmJob(const std::vector<TlvFilesRecord>& rows, const TFarmJobFacts& facts,
                             const std::string& settingsFile, const std::string& formatFile);

struct TFarmResumed {
  std::vector<int> Tasks;  // resubmitted (none when everything is done or still queued)
  std::string SlurmJob;
  std::string Error;
};

// Submits again the tasks that are neither done nor pending or running in
// Slurm (failed, cancelled, out of time, lost with a node).
TFarmResumed ResumeFarmJob(TFarmJob& job);

// The message for a missing sbatch, told the same by the CLI and the window.
std::string NoSbatchMessage();

}  // namespace tavo
