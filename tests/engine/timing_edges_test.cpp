// Edges of a conversion's timing: at a constant output rate above the
// source's, every picture (the last one too) holds for its whole length; a
// jump of hours in the input's timestamps is dropped, not filled.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "media/main_thread.h"
#include "support/engine.h"
#include "support/ffprobe.h"
#include "support/fixtures.h"
#include "support/temp_dir.h"

using namespace tavo;
namespace fs = std::filesystem;

namespace {

using TOptions = std::vector<std::pair<const char*, const char*>>;

class TimingEdges : public EngineTest {
 protected:
  void Prepare(const std::string& source, const TOptions& options, const std::string& out) {
    job_ = std::make_unique<TFFmpeg>();
    ASSERT_TRUE(Job().AddInputFile(source)) << Job().LastErrMsg();
    for (const auto& [name, value] : options) Job().ParseOption(name, value);
    ASSERT_GT(Job().AddOutputFile(out), 0) << Job().LastErrMsg();
  }
  int Pictures(const std::string& file) {
    return std::atoi(RunCommand("ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                                "stream=nb_read_frames -of csv=p=0 " + ShellQuote(file)).c_str());
  }
  TTempDir tmp_;
};

TEST_F(TimingEdges, ConstantRateHoldsEveryPictureForItsLength) {
  // Two seconds at 10 pictures a second; at 25 that is 50 pictures.
  const struct {
    TOptions Options;
    const char* Output;
  } cases[] = {
      {{{"target", "pal-dv"}}, "tenfold.dv"},
      {{{"vcodec", "mpeg4"}, {"r", "25"}}, "tenfold.mp4"},
      {{{"vcodec", "mpeg4"}, {"r", "25"}}, "tenfold.avi"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Output);
    const std::string out = tmp_ / c.Output;
    Prepare(Fixture("shape_10fps.mp4"), c.Options, out);
    Job().Start(false);
    ASSERT_FALSE(Job().HasError()) << Job().ErrorText();
    EXPECT_EQ(Pictures(out), 50);
  }
}

TEST_F(TimingEdges, AJumpOfHoursIsDroppedNotFilled) {
  // The picture starts 23 hours after the sound: filling that at 25 pictures
  // a second would never end.
  for (const char* name : {"gap.mp4", "gap.mkv", "gap.avi"}) {
    SCOPED_TRACE(name);
    TLogCapture log;
    const std::string out = tmp_ / name;
    Prepare(Fixture("shape_gap.ts"), {}, out);
    ASSERT_TRUE(Job().Start(true)) << Job().ErrorText();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!Job().Terminated() && std::chrono::steady_clock::now() < until) {
      ProcessPendingMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!Job().Terminated()) {
      Job().Stop(true);
      FAIL() << "the run does not end";
    }
    ASSERT_FALSE(Job().HasError()) << Job().ErrorText();
    EXPECT_TRUE(Job().Completed());
    EXPECT_LT(fs::file_size(out), 1u << 20);
    const auto probe = FFprobe(out);
    ASSERT_EQ(probe.count("format.duration"), 1u);
    EXPECT_LT(std::stod(probe.at("format.duration")), 2.0) << "the 0.8 s source grew";
    EXPECT_EQ(probe.at("format.nb_streams"), "2");
    EXPECT_TRUE(log.Contains("the gap is dropped"));
  }
}

}  // namespace
