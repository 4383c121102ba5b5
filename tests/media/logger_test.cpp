/*
 * Checks how FFLogger turns library messages from ff::av_log into whole lines. Messages are
 * filtered by the library level, joined per thread into lines that carry an object prefix, and
 * passed to the OnLog callback, either on the logging thread or posted to the main thread. The
 * LoggerTest fixture switches delivery to the calling thread and records each line under a mutex.
 * Its TearDown restores the callback, main-thread delivery and llInfo, so every test starts from
 * the same logger state. Also covered are component filtering through LogFmt, ParseLogLevel, the
 * one-instance rule and the conversions between TLogLevel and library levels.
 */
#include "media/logger.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "media/ffapi.h"
#include "media/main_thread.h"
#include "support/libraries.h"

using namespace tavo;

namespace {

// One line exactly as the OnLog callback received it.
struct TLine {
  const TFFBaseComponent* Sender;
  uint32_t Thread;
  TLogLevel Level;
  std::string Msg;
};

// An object the libraries would log about: its first member points to its class.
const char* DummyName(void*) { return "dummy"; }
// The library reads the object's first member as an AVClass pointer. item_name supplies the
// "dummy" text of the prefix, and version must be set for the class to be used.
AVClass MakeDummyClass() {
  AVClass c{};
  c.class_name = "Dummy";
  c.item_name = DummyName;
  c.version = LIBAVUTIL_VERSION_INT;
  return c;
}
const AVClass kDummyClass = MakeDummyClass();
struct TDummy {
  const AVClass* Class = &kDummyClass;
};

class LoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_LIBRARIES();
    // With main-thread delivery off, the callback runs inside av_log, so lines can be read
    // straight after the call without pumping messages.
    FFLogger().SetTriggerEventInMainThread(false);
    FFLogger().SetLogLevel(llInfo);
    FFLogger().SetOnLog([this](const TFFBaseComponent* s, uint32_t t, TLogLevel l, const std::string& m) {
      // The lock is needed because the threads test calls this callback from four threads at once.
      std::lock_guard lock(mutex_);
      lines_.push_back({s, t, l, m});
    });
  }
  void TearDown() override {
    FFLogger().SetOnLog(nullptr);
    FFLogger().SetTriggerEventInMainThread(true);
    FFLogger().SetLogLevel(llInfo);
  }
  std::vector<TLine> Lines() {
    std::lock_guard lock(mutex_);
    // Returns a copy, so callers can read it without holding the lock.
    return lines_;
  }
  std::string Prefix(const void* obj) {
    char buf[64];
    // The prefix is the item name and the object's address as 16 uppercase hex digits, e.g. an
    // object at 0x7FFD1234 gives "[dummy @ 000000007FFD1234]".
    std::snprintf(buf, sizeof buf, "[dummy @ %016" PRIXPTR "]", reinterpret_cast<uintptr_t>(obj));
    return buf;
  }

  std::mutex mutex_;
  std::vector<TLine> lines_;
};

TEST_F(LoggerTest, LibraryPiecesAssembleIntoLinesWithThePrefixOnlyAtLineStart) {
  TDummy obj;
  ff::av_log(&obj, AV_LOG_INFO, "abc");
  EXPECT_TRUE(Lines().empty()) << "a piece without a line feed is held back";
  ff::av_log(&obj, AV_LOG_INFO, "def %d\n", 42);
  ff::av_log(&obj, AV_LOG_INFO, "a\nb\n");
  auto lines = Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].Msg, Prefix(&obj) + "abcdef 42");
  EXPECT_EQ(lines[1].Msg, Prefix(&obj) + "a");
  // The prefix is added only when a call begins a new line. "b" starts a line partway through one
  // call, so it gets none.
  EXPECT_EQ(lines[2].Msg, "b");
  // Lines from the library carry the logger itself as their sender.
  EXPECT_EQ(lines[0].Sender, &FFLogger());
  EXPECT_EQ(lines[0].Level, llInfo);
  EXPECT_EQ(lines[0].Thread, CurrentThreadId());
  // Without an object there is no prefix, and the library level is converted, so AV_LOG_ERROR
  // becomes llError.
  ff::av_log(nullptr, AV_LOG_ERROR, "no object\n");
  EXPECT_EQ(Lines().back().Msg, "no object");
  EXPECT_EQ(Lines().back().Level, llError);
}

TEST_F(LoggerTest, LibraryFilterUsesTheLibraryLevel) {
  // At llInfo, a verbose library message is dropped by the library level before any assembly.
  ff::av_log(nullptr, AV_LOG_VERBOSE, "dropped before assembly\n");
  ff::av_log(nullptr, AV_LOG_WARNING, "kept\n");
  auto lines = Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].Msg, "kept");
  FFLogger().SetLogLevel(llDebug);
  // llDebug becomes library level 48, which is stored in LibraryLogLevel and also passed to the
  // library.
  EXPECT_EQ(LibraryLogLevel.load(), 48);
  EXPECT_EQ(ff::av_log_get_level(), 48);
}

TEST_F(LoggerTest, LongLibraryMessagesAreDeliveredWhole) {
  const std::string big(10000, 'x');
  // A 20001-character line must arrive whole, without being cut to a fixed buffer size.
  ff::av_log(nullptr, AV_LOG_INFO, "%s|%s\n", big.c_str(), big.c_str());
  auto lines = Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].Msg, big + "|" + big);
}

TEST_F(LoggerTest, ThreadsKeepTheirPartialLinesApart) {
  constexpr int kThreads = 4, kLines = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i) {
        ff::av_log(nullptr, AV_LOG_INFO, "t%d-", t);
        ff::av_log(nullptr, AV_LOG_INFO, "%d", i);
        ff::av_log(nullptr, AV_LOG_INFO, "-end\n");
      }
    });
  for (auto& th : threads) th.join();
  auto lines = Lines();
  ASSERT_EQ(lines.size(), size_t(kThreads * kLines));
  std::map<uint32_t, std::string> threadTag;
  std::map<std::string, int> next;
  for (const auto& l : lines) {
    // The tag is "t<n>" before the first dash. Each thread id must keep a single tag, and each
    // tag's numbers must run 0, 1, 2 in order, so pieces from different threads never end up in
    // the same line.
    const std::string tag = l.Msg.substr(0, l.Msg.find('-'));
    auto [it, fresh] = threadTag.emplace(l.Thread, tag);
    EXPECT_EQ(it->second, tag) << "lines of two threads mixed: " << l.Msg;
    EXPECT_EQ(l.Msg, tag + "-" + std::to_string(next[tag]++) + "-end");
  }
}

TEST_F(LoggerTest, ComponentLevelsPassAsDocumented) {
  // Each row gives the current level, the message level and whether LogFmt delivers it. The rule
  // is this table and not a plain comparison: at llError a llVerbose message passes but llWarning
  // does not, and llQuiet passes nothing.
  const struct {
    TLogLevel Current, Message;
    bool Delivered;
  } cases[] = {
      {llInfo, llVerbose, true},  {llInfo, llDebug, false},   {llInfo, llInfo, true},
      {llQuiet, llVerbose, false}, {llQuiet, llError, false}, {llError, llWarning, false},
      {llError, llVerbose, true}, {llError, llFatal, true},   {llDebug, llDebug, true},
  };
  TFFBaseComponent sender;
  for (const auto& c : cases) {
    FFLogger().SetLogLevel(c.Current);
    const size_t before = Lines().size();
    FFLogger().LogFmt(&sender, c.Message, "message %d", 7);
    EXPECT_EQ(Lines().size() - before, c.Delivered ? 1u : 0u) << int(c.Current) << " / " << int(c.Message);
    if (c.Delivered) {
      EXPECT_EQ(Lines().back().Msg, "message 7");
      EXPECT_EQ(Lines().back().Sender, &sender);
    }
  }
}

TEST_F(LoggerTest, ParseLogLevel) {
  const struct {
    const char* Text;
    TLogLevel Level;
  } cases[] = {{"Warning", llWarning}, {"DEBUG", llDebug}, {"quiet", llQuiet}, {"20", llError},
               {"-8", llQuiet},        {"100", llDebug},   {"0", llPanic},     {"-7", llPanic}};
  for (const auto& c : cases) {
    FFLogger().ParseLogLevel(c.Text);
    EXPECT_EQ(FFLogger().LogLevel(), c.Level) << c.Text;
  }
  // Unknown words, empty or blank text and numbers followed by other characters all throw
  // invalid_argument.
  for (const char* bad : {"loud", "", "12x", " "}) EXPECT_THROW(FFLogger().ParseLogLevel(bad), std::invalid_argument) << bad;
}

TEST_F(LoggerTest, DeliveryMovesToTheMainThread) {
  // With main-thread delivery on, the worker's line waits in the queue until
  // ProcessPendingMessages runs on this thread.
  FFLogger().SetTriggerEventInMainThread(true);
  std::atomic<bool> done{false};
  uint32_t workerId = 0;
  std::thread worker([&] {
    workerId = CurrentThreadId();
    ff::av_log(nullptr, AV_LOG_ERROR, "from a worker\n");
    done = true;
  });
  while (!done) ProcessPendingMessages();
  worker.join();
  // Posted: the worker did not wait for the main thread to take its line.
  ProcessPendingMessages();
  auto lines = Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].Msg, "from a worker");
  EXPECT_EQ(lines[0].Thread, workerId) << "the line keeps the id of the thread that logged";
}

TEST(LoggerSingleton, OnlyOneInstance) {
  FFLogger();
  try {
    // A second logger constructed after FFLogger() already exists must throw.
    TFFLogger second;
    FAIL() << "a second logger was created";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "Allow creating only one instance of TFFLogger.");
  }
}

TEST(LogLevels, LibraryLevelConversions) {
  EXPECT_EQ(LibraryLevel(llQuiet), -8);
  EXPECT_EQ(LibraryLevel(llDebug), 48);
  const struct {
    int Library;
    TLogLevel Level;
  } cases[] = {{-8, llQuiet}, {-7, llPanic}, {7, llPanic}, {8, llFatal}, {40, llVerbose}, {48, llDebug}, {56, llDebug}, {-100, llQuiet}};
  for (const auto& c : cases) EXPECT_EQ(LogLevelFromLibrary(c.Library), c.Level) << c.Library;
}

}  // namespace
