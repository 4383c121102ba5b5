/*
 * TranscodeCommand gives each test its own TTempDir. Run builds one shell line, with a cd first
 * when a folder is given, sends stdout away and stores stderr in a file inside that folder. It
 * returns the status that RunCommand fills in and the stderr text. Out names files in the same
 * folder, and each run overwrites the previous stderr file.
 */
#pragma once
// Runs tavo-cli transcode in a fresh folder and reads what it printed.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "support/ffprobe.h"
#include "support/fixtures.h"
#include "support/temp_dir.h"

struct TResult {
  int Status;
  std::string Err;
};

class TranscodeCommand : public ::testing::Test {
 protected:
  // In the folder dir when given.
  TResult Run(const std::string& args, const std::string& dir = "") {
    const std::string err = tmp_ / "stderr";
    TResult r;
    RunCommand((dir.empty() ? std::string() : "cd " + ShellQuote(dir) + " && ") + TAVO_CLI + " transcode " + args +
                   " </dev/null >/dev/null 2>" + ShellQuote(err),
               &r.Status);
    r.Err = ReadBytes(err);
    return r;
  }
  std::string In(const std::string& fixture) { return ShellQuote(Fixture(fixture)); }
  std::string Out(const std::string& name) { return tmp_ / name; }
  std::string Field(const std::map<std::string, std::string>& probe, int stream, const std::string& key) {
    // ffprobe keys are flattened as streams.stream.<index>.<key>. A missing key gives an empty
    // string, which Number turns into NaN.
    auto it = probe.find("streams.stream." + std::to_string(stream) + "." + key);
    return it == probe.end() ? "" : it->second;
  }

  TTempDir tmp_;
};
