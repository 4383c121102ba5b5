/*
 * Checks, in a fresh process so that no library loaded by an earlier test is present, that
 * TAVProbe names the first media library it lacks. With nothing loaded, LoadFile reports
 * LibAVCodec. Once CRT, AVUtil, SwResample and AVCodec are loaded, AttachContext moves on and
 * reports LibAVFormat.
 */
#include <gtest/gtest.h>

#include "media/loader.h"
#include "probe/av_probe.h"
#include "support/fresh_process.h"

using namespace tavo;

TEST(ProbeWithoutLibraries, LoadFileAndAttachRaiseTheMissingLibrary) {
  EXPECT_IN_FRESH_PROCESS([] {
    TChecks check;
    TAVProbe probe;
    // With nothing opened, the probe reports -1 streams rather than 0.
    check.Eq(probe.StreamCount(), -1, "counts");
    try {
      probe.LoadFile("x.mp4");
      check(false, "no error raised");
    } catch (const std::runtime_error& e) {
      check.Eq(std::string(e.what()), std::string("LibAVCodec not loaded."), e.what());
    }
    // With avcodec there, the next missing one is named.
    FFLoader().SetLibraryPath("");
    check(FFLoader().LoadLibs(LibrarySet({libCRT, libAVUtil, libSwResample, libAVCodec})), FFLoader().LastErrMsg());
    try {
      probe.AttachContext(nullptr);
      check(false, "no error raised");
    } catch (const std::runtime_error& e) {
      check.Eq(std::string(e.what()), std::string("LibAVFormat not loaded."), e.what());
    }
    return check.Result();
  });
}
