// tavo-cli transcode as a user runs it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "cli/transcode_fixture.h"

namespace fs = std::filesystem;

namespace {

// Each case must exit with status 2 and print its message on stderr. Some cases are refused by the
// engine only after the output was named, so the single check after the loop covers refusals at
// every stage.
TEST_F(TranscodeCommand, UsageErrorsExitWithTwo) {
  const std::string out = ShellQuote(Out("out.mp4"));
  const struct {
    std::string Args;
    std::string Message;  // expected in stderr
  } cases[] = {
      {"", "usage: tavo-cli transcode"},
      {"-i", "option '-i' needs a value"},
      {"-i " + In("clip.mp4"), "At least one output file must be specified"},
      {out, "an input file must come before the output file"},
      {"-i " + In("clip.mp4") + " -vcodec", "option '-vcodec' needs a value"},
      // A value the engine refuses: its own message.
      {"-i " + In("clip.mp4") + " -pix_fmt nosuchformat " + out, "Unknown pixel format requested: nosuchformat"},
      // Refused after the output was created.
      {"-i " + In("clip.mp4") + " " + out + " -vtag xvi", "video tag parameter must be 4 chars"},
      {"-i " + In("clip.mp4") + " -qscale 0 " + out, "qscale must be > 0.0 and <= 255"},
      {"-i " + In("clip.mp4") + " -padtop 10 " + out, "Please use vfilters=pad"},
      {"-i " + In("clip.mp4") + " -aspect 4:0 " + out, "Incorrect aspect ratio specification."},
      {"-i " + In("clip.mp4") + " -ss tomorrow " + out, "Invalid duration specification for ss: tomorrow"},
      {"-i " + In("clip.mp4") + " -loglevel chatty " + out, "chatty"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Args);
    const TResult r = Run(c.Args);
    // Status 2 keeps usage errors apart from the status 1 that unreadable files and failed runs
    // give in the tests below.
    EXPECT_EQ(r.Status, 2);
    EXPECT_NE(r.Err.find(c.Message), std::string::npos) << r.Err;
  }
  // This is checked once after all cases, and every case that names an output names this same
  // file, so any one of them leaving it behind fails here.
  EXPECT_FALSE(fs::exists(Out("out.mp4"))) << "a refused command leaves no file behind";
}

// These commands parse correctly but cannot run: the input is missing or not media, the extension
// has no format, the encoder is unknown, or the output is the input. That gives status 1, not the
// usage status 2.
TEST_F(TranscodeCommand, FilesThatCannotBeUsedExitWithOne) {
  const struct {
    std::string Args;
    std::string Message;
  } cases[] = {
      {"-i " + ShellQuote(Out("missing.mp4")) + " " + ShellQuote(Out("a.mp4")),
       Out("missing.mp4") + ": No such file or directory"},
      {"-i " + In("text.mp4") + " " + ShellQuote(Out("a.mp4")), "Invalid data found when processing input"},
      {"-i " + In("clip.mp4") + " " + ShellQuote(Out("a.nosuchext")),
       "Unable to find a suitable output format for '" + Out("a.nosuchext") + "'"},
      {"-i " + In("clip.mp4") + " -vcodec nosuchencoder " + ShellQuote(Out("a.mp4")), "nosuchencoder"},
      {"-i " + In("clip.mp4") + " " + In("clip.mp4"), "the output file is one of the input files"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Args);
    const TResult r = Run(c.Args);
    EXPECT_EQ(r.Status, 1);
    EXPECT_NE(r.Err.find(c.Message), std::string::npos) << r.Err;
  }
  // Every case but the last writes to a.mp4, so none of them may leave it behind.
  EXPECT_FALSE(fs::exists(Out("a.mp4")));
}

TEST_F(TranscodeCommand, ConvertsWithTheGivenOptions) {
  const std::string out = Out("small.avi");
  const TResult r = Run("-y -i " + In("clip.mp4") +
                        " -vcodec mpeg4 -s 160x120 -r 15 -acodec libmp3lame -ar 22050 -ac 2 " + ShellQuote(out));
  ASSERT_EQ(r.Status, 0) << r.Err;
  // Progress and the final summary go to stderr even on success, so an empty stderr here would
  // mean the progress output is gone.
  ASSERT_FALSE(r.Err.empty());
  // Progress: one line refreshed in place.
  EXPECT_NE(r.Err.find("\rframe="), std::string::npos) << r.Err;
  EXPECT_NE(r.Err.find("bitrate="), std::string::npos) << r.Err;
  // The progress line is redrawn with carriage returns, so the run must finish it with a newline.
  EXPECT_EQ(r.Err.back(), '\n');
  const auto p = FFprobe(out);
  // The count is checked first because at() would throw on a missing key, while this assertion
  // gives a readable failure naming the file.
  ASSERT_EQ(p.count("format.nb_streams"), 1u) << out;
  EXPECT_EQ(p.at("format.nb_streams"), "2");
  EXPECT_EQ(Field(p, 0, "codec_name"), "mpeg4");
  EXPECT_EQ(Field(p, 0, "width"), "160");
  EXPECT_EQ(Field(p, 0, "height"), "120");
  // "15/1" shows that -r set an exact output rate rather than one only close to it.
  EXPECT_EQ(Field(p, 0, "avg_frame_rate"), "15/1");
  EXPECT_EQ(Field(p, 1, "codec_name"), "mp3");
  EXPECT_EQ(Field(p, 1, "sample_rate"), "22050");
  EXPECT_EQ(Field(p, 1, "channels"), "2");
  // Two seconds at 15 frames per second, within one frame.
  const std::string frames = RunCommand(
      "ffprobe -v error -select_streams v:0 -count_frames -show_entries "
      "stream=nb_read_frames -of csv=p=0 " +
      ShellQuote(out));
  // -count_frames makes ffprobe decode every frame instead of trusting the header's frame count.
  EXPECT_NEAR(std::stoi(frames), 30, 1);
  // The whole output is decoded to the null muxer with only errors shown, so any decode error
  // makes this output non-empty.
  EXPECT_EQ(RunCommand("ffmpeg -nostdin -v error -i " + ShellQuote(out) + " -f null - 2>&1"), "");
}

TEST_F(TranscodeCommand, AcceptsTheFfmpegSpellingsAndFlags) {
  const struct {
    std::string Options;
    std::string Output;
    std::vector<std::string> Codecs;  // of the streams, in order
  } cases[] = {
      {"-c:v mpeg4 -b:v 300000 -c:a aac -b:a 64000", "aliases.mp4", {"mpeg4", "aac"}},
      {"-an -vcodec mpeg4", "video_only.mp4", {"mpeg4"}},
      {"-vn -acodec libmp3lame -ab 128000", "audio_only.mp3", {"mp3"}},
      {"-vcodec copy -acodec copy", "copy.mkv", {"h264", "aac"}},
  };
  // The stream count must match the codec list. This proves -an and -vn really leave a stream out,
  // and that copy keeps both of the source's streams.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Options);
    const std::string out = Out(c.Output);
    const TResult r = Run("-i " + In("clip.mp4") + " " + c.Options + " -y " + ShellQuote(out));
    ASSERT_EQ(r.Status, 0) << r.Err;
    const auto p = FFprobe(out);
    ASSERT_EQ(p.count("format.nb_streams"), 1u);
    EXPECT_EQ(p.at("format.nb_streams"), std::to_string(c.Codecs.size()));
    // Streams are compared by index, so order counts: video first, then audio.
    for (size_t i = 0; i < c.Codecs.size(); ++i) EXPECT_EQ(Field(p, int(i), "codec_name"), c.Codecs[i]);
  }
  // -b:a reached the audio encoder, whose own default is twice that.
  const auto p = FFprobe(Out("aliases.mp4"));
  // With 64000 ± 20000, any rate from 44000 to 84000 passes, but the encoder default of 128000
  // would fail.
  EXPECT_NEAR(std::stod(Field(p, 1, "bit_rate")), 64000, 20000);
}

TEST_F(TranscodeCommand, QuietRunsPrintNothing) {
  for (const std::string quiet : {"-v -1", "-loglevel quiet"}) {
    SCOPED_TRACE(quiet);
    const TResult r =
        Run(quiet + " -i " + In("clip.mp4") + " -vcodec mpeg4 -acodec aac " + ShellQuote(Out("quiet.mp4")));
    EXPECT_EQ(r.Status, 0);
    // Comparing with "" fails even on a lone newline or the final progress line.
    EXPECT_EQ(r.Err, "");
  }
}

// The passlogfile prefix names statistics that no first pass wrote, so this fails while encoding,
// not while parsing, and gives status 1.
TEST_F(TranscodeCommand, AFailedRunExitsWithOneAndItsError) {
  // Pass 2 without the statistics of pass 1.
  const TResult r = Run("-i " + In("clip.mp4") + " -vcodec mpeg4 -pass 2 -passlogfile " + ShellQuote(Out("nostats")) +
                        " " + ShellQuote(Out("pass2.avi")));
  EXPECT_EQ(r.Status, 1);
  EXPECT_NE(r.Err.find("pass-2"), std::string::npos) << r.Err;
}

// Ctrl+C, SIGTERM (timeout, service managers, logging out) and SIGHUP (the
// terminal closed) stop the job the same way: nothing is left under the
// output's name but what was there before, and no partial file.
TEST_F(TranscodeCommand, AStopSignalLeavesNoPartFileAndKeepsWhatWasThere) {
  for (const char* signal : {"INT", "TERM", "HUP"}) {
    SCOPED_TRACE(signal);
    // Each signal gets its own output name, so a file left by one signal cannot affect the next
    // case.
    const std::string out = Out(std::string("stopped_") + signal + ".mp4"), err = Out("stderr");
    WriteBytes(out, "the file that was there");
    // Reading at the clip's own pace keeps the job running for about two
    // seconds; the signal goes out once progress shows it is under way.
    const std::string script = std::string(TAVO_CLI) + " transcode -re -i " + In("clip.mp4") +
                               " -vcodec mpeg4 -acodec aac " + ShellQuote(out) + " 2>" + ShellQuote(err) +
                               " & pid=$!\n" + "for i in $(seq 300); do grep -q frame= " + ShellQuote(err) +
                               " && break; sleep 0.02; done\n" + "kill -" + signal + " $pid; wait $pid; echo $?";
    // The script polls stderr for frame= up to 300 times at 0.02 s (about 6 s) so the signal lands
    // mid-encode. It then prints the exit status that wait reports.
    const std::string status = RunCommand("sh -c " + ShellQuote(script));
    // Each of the three signals must end with status 1, like a failed run.
    EXPECT_EQ(status, "1\n");
    const std::string text = ReadBytes(err);
    EXPECT_NE(text.find("stopped"), std::string::npos) << text;
    // The old bytes survive because the output is written under the name plus ".partial", as the
    // kill test shows. A stop must also delete that partial file.
    EXPECT_EQ(ReadBytes(out), "the file that was there");
    EXPECT_FALSE(fs::exists(out + ".partial"));
  }
}

// A kill leaves the partial file (and what had the name before, untouched);
// the next run into the folder removes it, as it is provably this program's.
TEST_F(TranscodeCommand, WhatAKillLeavesTheNextRunIntoTheFolderRemoves) {
  const std::string out = Out("killed.mp4"), err = Out("stderr");
  WriteBytes(out, "the file that was there");
  const std::string script = std::string(TAVO_CLI) + " transcode -re -i " + In("clip.mp4") +
                             " -vcodec mpeg4 -acodec aac " + ShellQuote(out) + " 2>" + ShellQuote(err) +
                             " & pid=$!\n" + "for i in $(seq 300); do grep -q frame= " + ShellQuote(err) +
                             " && break; sleep 0.02; done\nkill -KILL $pid; wait $pid; echo $?";
  // 137 is 128 + 9, the shell's status for SIGKILL. The program cannot catch SIGKILL, so its
  // partial file stays behind.
  EXPECT_EQ(RunCommand("sh -c " + ShellQuote(script)), "137\n");
  EXPECT_EQ(ReadBytes(out), "the file that was there");
  ASSERT_TRUE(fs::exists(out + ".partial"));
  // This partial file has a matching suffix but was not written by the program. The next run must
  // leave it, so removal is limited to files the program can tell are its own.
  WriteBytes(Out("stranger.mp4.partial"), "not this program's");
  // The next run writes a different file into the same folder, so cleanup is not tied to rerunning
  // the same output name.
  const TResult next = Run("-i " + In("clip.mp4") + " -vcodec mpeg4 " + ShellQuote(Out("next.avi")));
  EXPECT_EQ(next.Status, 0) << next.Err;
  EXPECT_FALSE(fs::exists(out + ".partial"));
  // The removal is reported on stderr with the partial file's full path.
  EXPECT_NE(next.Err.find("removed " + out + ".partial"), std::string::npos) << next.Err;
  EXPECT_EQ(ReadBytes(Out("stranger.mp4.partial")), "not this program's");
  EXPECT_EQ(ReadBytes(out), "the file that was there");
}

}  // namespace
