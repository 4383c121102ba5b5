/*
 * Checks how the FFmpeg loader names, groups, opens, binds and releases the media libraries. Most
 * tests run in a fresh process, because FFLoader() is one object for the whole process and each
 * test needs it to start with nothing loaded, nothing mapped and no uses counted. The usual order
 * of calls is SetLibraryPath, then LoadLibs or LoadLib, then queries through OpenedFile, IsLoaded,
 * AllLoaded and Users, then UnloadLibs. LastErrMsg holds the reason for the last failed load, and
 * the tests compare it exactly or by its opening words.
 */
#include "media/loader.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "media/ffapi.h"
#include "support/fresh_process.h"

using namespace tavo;

namespace {

// Root folder of the test libraries, set by the build. Its subfolders good, noentry, oldversion,
// broken and partial each hold a different set of library files.
const std::string kFakes = TAVO_FAKE_LIB_DIR;

// Joins with a single slash and adds no trailing one, so the loader must add the separator itself
// (see LibraryDirectoryComesFirst).
std::string Dir(const std::string& name) { return kFakes + "/" + name; }

// How often the stand-in avutil in dir had its log hook installed.
int FakeHookCalls(const std::string& dir) {
  // RTLD_NOLOAD only finds a copy that is already loaded, so this never loads the file itself and
  // returns -1 if the loader did not open it. The dlclose drops only the reference taken here.
  void* h = dlopen((dir + "/libavutil.so.57").c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!h) return -1;
  // If the counter symbol is missing the result is -1, so a check for 1 or 2 fails differently
  // from a count of zero.
  auto* calls = static_cast<int*>(dlsym(h, "tavo_fake_hook_calls"));
  int n = calls ? *calls : -1;
  dlclose(h);
  return n;
}

// Searches the whole text of the process's memory map for a substring, so "libavcodec.so" matches
// a file with any version suffix.
bool Mapped(const std::string& fragment) {
  std::ifstream maps("/proc/self/maps");
  std::stringstream s;
  s << maps.rdbuf();
  return s.str().find(fragment) != std::string::npos;
}

// The libraries present in the good folder. libCRT is left out because it is found by bare name
// instead.
constexpr TLibrary kFakedLibraries[] = {libAVUtil, libSwResample, libSwScale, libAVCodec, libAVFormat, libAVFilter};

}  // namespace

TEST(LoaderNames, LibraryFileNamesFollowSonames) {
  const struct {
    TLibrary Lib;
    const char* File;
  } cases[] = {{libAVCodec, "libavcodec.so.59"}, {libAVFormat, "libavformat.so.59"}, {libAVFilter, "libavfilter.so.8"},
               {libAVUtil, "libavutil.so.57"},   {libSwScale, "libswscale.so.6"},     {libSwResample, "libswresample.so.4"},
               {libCRT, "libc.so.6"},            {libSDL, "libSDL2-2.0.so.0"},       {libAVDevice, "libavdevice.so.59"}};
  // Each file name is the library's soname, which includes its major version, e.g.
  // libavutil.so.57.
  for (const auto& c : cases) EXPECT_EQ(TFFmpegLoader::LibraryFileName(c.Lib), c.File);
}

TEST(LoaderSets, ConverterAndPlayerSets) {
  EXPECT_FALSE(ConverterLibraries.Contains(libAVDevice));
  EXPECT_FALSE(ConverterLibraries.Contains(libSDL));
  EXPECT_TRUE(ConverterLibraries.Contains(libSwResample));
  EXPECT_TRUE(PlayerLibraries.Contains(libSDL));
  EXPECT_FALSE(PlayerLibraries.Contains(libAVDevice));
}

TEST(Loader, NothingIsLinkedAndTheSystemLibrariesBindCompletely) {
  EXPECT_IN_FRESH_PROCESS([] {
    TChecks check;
    // Fails if the test binary itself links a media library, since the loader must be the one that
    // maps them.
    check(!Mapped("libavcodec.so") && !Mapped("libSDL2"), "media libraries mapped before loading");
    // An empty path makes the loader open each library by bare name, so OpenedFile reports only
    // the file name.
    FFLoader().SetLibraryPath("");
    check(FFLoader().LoadLibs(PlayerLibraries), "load failed: " + FFLoader().LastErrMsg());
    check.Eq(FFLoader().OpenedFile(libAVUtil), std::string("libavutil.so.57"), "avutil not opened by bare name");
    // One entry point each from avcodec, swresample, SDL and libc proves that every library in the
    // set was bound.
    check(ff::avcodec_send_packet && ff::swr_convert && ff::SDL_OpenAudioDevice && ff::vsnprintf,
          "entry points left unbound");
    check(!FFLoader().IsLoaded(libAVDevice), "avdevice loaded");
    return check.Result();
  });
}

TEST(Loader, LibraryDirectoryComesFirst) {
  EXPECT_IN_FRESH_PROCESS([] {
    TChecks check;
    FFLoader().SetLibraryPath(Dir("good"));  // no trailing slash: the loader adds it
    check(FFLoader().LoadLibs(ConverterLibraries), "load failed: " + FFLoader().LastErrMsg());
    for (TLibrary lib : kFakedLibraries)
      check.Eq(FFLoader().OpenedFile(lib), Dir("good") + "/" + TFFmpegLoader::LibraryFileName(lib),
               "not from the directory: " + TFFmpegLoader::LibraryFileName(lib));
    // Not in the directory: found through the system's search path.
    check.Eq(FFLoader().OpenedFile(libCRT), std::string("libc.so.6"), "libc");
    // The log hook is installed once for each successful LoadLibs.
    check.Eq(FakeHookCalls(Dir("good")), 1, "log hook not installed once");
    return check.Result();
  });
}

TEST(Loader, MissingEntryPointFailsAndClosesTheSet) {
  EXPECT_IN_FRESH_PROCESS([] {
    TChecks check;
    // A trailing slash this time; together with the previous test, this shows a path with or
    // without the slash works.
    FFLoader().SetLibraryPath(Dir("noentry") + "/");
    check(!FFLoader().LoadLibs(ConverterLibraries), "load succeeded");
    const std::string msg = FFLoader().LastErrMsg();
    // rfind(prefix, 0) == 0 tests whether the message starts with the prefix. The system's error
    // text that follows it is not compared.
    check(msg.rfind("Load function av_frame_alloc@libavutil.so.57 error: ", 0) == 0, "message: " + msg);
    check(!FFLoader().AllLoaded(ConverterLibraries), "set reported loaded");
    // A failed call closes every library it opened, libc included, so AllLoaded and IsLoaded are
    // all false.
    check(!FFLoader().IsLoaded(libAVUtil) && !FFLoader().IsLoaded(libCRT), "libraries left open");
    // On failure, bound entry points are reset to nullptr, not left pointing into closed
    // libraries.
    check(ff::av_log == nullptr && ff::fopen == nullptr, "entry points left bound");
    return check.Result();
  });
}

TEST(Loader, VersionMismatchIsALoadFailure) {
  EXPECT_IN_FRESH_PROCESS([] {
    TChecks check;
    FFLoader().SetLibraryPath(Dir("oldversion"));
    check(!FFLoader().LoadLibs(ConverterLibraries), "load succeeded");
    // The major version the library reports is checked against the one in its soname, and a
    // mismatch is a load failure with this exact message.
    check.Eq(FFLoader().LastErrMsg(),
             "Load library " + Dir("oldversion") + "/libavutil.so.57 error: version 56.3.0 found, major version 57 required",
             "message: " + FFLoader().LastErrMsg());
    check(!FFLoader().IsLoaded(libAVUtil), "avutil left loaded");
    return check.Result();
  });
}

TEST(Loader, UnreadableLibraryFileIsReported) {
  EXPECT_IN_FRESH_PROCESS([] {
    TChecks check;
    FFLoader().SetLibraryPath(Dir("broken"));
    check(!FFLoader().LoadLib(libAVUtil), "load succeeded");
    const std::string prefix = "Load library " + Dir("broken") + "/libavutil.so.57 error: ";
    const std::string msg = FFLoader().LastErrMsg();
    // Requires some reason after the prefix, whatever the system reports for the unreadable file.
    check(msg.rfind(prefix, 0) == 0 && msg.size() > prefix.size(), "message: " + msg);
    return check.Result();
  });
}

TEST(Loader, LoadingTwiceReappliesRegistrationWithoutReopening) {
  EXPECT_IN_FRESH_PROCESS([] {
    TChecks check;
    FFLoader().SetLibraryPath(Dir("good"));
    check(FFLoader().LoadLibs(ConverterLibraries), "first load");
    // The address bound by the first load, which the second load must leave unchanged.
    void* first = ff::av_log_set_level ? reinterpret_cast<void*>(ff::av_log_set_level) : nullptr;
    check(FFLoader().LoadLibs(ConverterLibraries), "second load");
    check(reinterpret_cast<void*>(ff::av_log_set_level) == first, "library opened again");
    // The hook count reaches 2 because registration is repeated on every LoadLibs, even though no
    // library is reopened.
    check.Eq(FakeHookCalls(Dir("good")), 2, "log hook not re-installed");
    // Users counts successful loads that have not yet been given back.
    check.Eq(FFLoader().Users(libAVUtil), 2, "users");
    // Each successful load is one use: the libraries stay until the last is given back.
    FFLoader().UnloadLibs(ConverterLibraries);
    check(FFLoader().AllLoaded(ConverterLibraries), "unloaded while still in use");
    FFLoader().UnloadLibs(ConverterLibraries);
    check(!FFLoader().IsLoaded(libAVUtil) && ff::av_log == nullptr, "not unloaded after the last use");
    return check.Result();
  });
}

TEST(Loader, FailureAfterPartialLoadKeepsLibrariesOthersLoaded) {
  EXPECT_IN_FRESH_PROCESS([] {
    TChecks check;
    // Another component holds avutil (and libc) already.
    FFLoader().SetLibraryPath(Dir("good"));
    check(FFLoader().LoadLibs(LibrarySet({libAVUtil, libCRT})), "first component");
    FFLoader().SetLibraryPath(Dir("partial"));
    // In the partial folder avformat lacks avformat_open_input, so the call opens earlier
    // libraries before it fails.
    check(!FFLoader().LoadLibs(ConverterLibraries), "load succeeded");
    const std::string msg = FFLoader().LastErrMsg();
    check(msg.rfind("Load function avformat_open_input@libavformat.so.59 error: ", 0) == 0, "message: " + msg);
    // The rollback closes only what this call opened. avutil and libc, held by the first load,
    // stay open with their original files.
    check(FFLoader().IsLoaded(libAVUtil) && FFLoader().IsLoaded(libCRT), "the other component's libraries closed");
    check.Eq(FFLoader().OpenedFile(libAVUtil), Dir("good") + "/libavutil.so.57", "avutil replaced");
    for (TLibrary lib : {libSwResample, libSwScale, libAVCodec, libAVFormat})
      check(!FFLoader().IsLoaded(lib), "opened by the failed call but left open: " + TFFmpegLoader::LibraryFileName(lib));
    return check.Result();
  });
}

TEST(LoaderSets, EmptySetIsAProgrammingError) {
  // An empty set is rejected with logic_error by loading, querying and unloading alike.
  EXPECT_THROW(FFLoader().LoadLibs(TLibraries{}), std::logic_error);
  EXPECT_THROW(FFLoader().AllLoaded(TLibraries{}), std::logic_error);
  EXPECT_THROW(FFLoader().UnloadLibs(TLibraries{}), std::logic_error);
}

TEST(LoaderFiles, MissingLibraryFallsBackToTheSearchPathAndReportsWhy) {
  std::string error;
  // Not in the directory: the bare name goes through the system's search path.
  void* libc = LoadLibraryFromDir(Dir("good") + "/", "libc.so.6", error);
  EXPECT_NE(libc, nullptr);
  if (libc) dlclose(libc);
  EXPECT_EQ(LoadLibraryFromDir(Dir("good") + "/", "libtavo-absent.so.1", error), nullptr);
  // The reason kept in error is the system's message from the bare-name attempt.
  EXPECT_NE(error.find("libtavo-absent.so.1: cannot open shared object file"), std::string::npos) << error;
  // A directory with the library's name is not the library.
  EXPECT_EQ(LoadLibraryFromDir(kFakes + "/", "good", error), nullptr);
}
