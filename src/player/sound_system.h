#pragma once
// SDL's sound subsystem as the players use it: started for each open file and
// given back when the file closes. The last player to give it back shuts SDL
// down, so that nothing SDL set up (its driver, the sound libraries it opened)
// stays behind.
#include <atomic>
#include <string>

namespace tavo {

class TSoundSystem {
 public:
  TSoundSystem() = default;
  ~TSoundSystem() { Stop(); }
  TSoundSystem(const TSoundSystem&) = delete;
  TSoundSystem& operator=(const TSoundSystem&) = delete;

  // driver: SDL's name of a sound driver, or "" for the user's choice (the
  // environment's SDL_AUDIODRIVER) or else SDL's. False with SDL's error text.
  bool Start(const char* driver, std::string& error);
  // Gives the subsystem back; nothing when it was not started.
  void Stop();
  // SDL keeps data (its error text) for each thread that called it, and
  // frees it only for threads it started: each of ours that called SDL gives
  // it back before it ends (Start and Stop do so for any thread but the
  // main one).
  static void ThreadEnds();

 private:
  std::atomic<bool> started_{false};
};

}  // namespace tavo
