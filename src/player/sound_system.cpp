#include "player/sound_system.h"

#include <mutex>

#include "media/ffapi.h"
#include "media/main_thread.h"

namespace tavo {
namespace {

// SDL's start and shut-down are not safe against each other; players start on
// the caller's thread and stop on their play thread.
std::mutex& SDLLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

bool TSoundSystem::Start(const char* driver, std::string& error) {
  if (started_.load()) return true;
  std::lock_guard lock(SDLLock());
  // SIGINT and SIGTERM stay the program's: SDL would turn them into quit
  // events that nobody reads.
  ff::SDL_SetHintWithPriority(SDL_HINT_NO_SIGNAL_HANDLERS, "1", SDL_HINT_OVERRIDE);
  // A driver chosen here wins; otherwise the user's environment decides.
  if (*driver)
    ff::SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, driver, SDL_HINT_OVERRIDE);
  else
    ff::SDL_ResetHint(SDL_HINT_AUDIODRIVER);
  const bool started = ff::SDL_InitSubSystem(SDL_INIT_AUDIO) >= 0;
  if (!started) {
    error = ff::SDL_GetError();
    if (ff::SDL_WasInit(SDL_INIT_EVERYTHING) == 0) ff::SDL_Quit();
  }
  // A handler on a thread of its own may open a file.
  if (!IsMainThread()) ThreadEnds();
  started_ = started;
  return started;
}

void TSoundSystem::Stop() {
  if (!started_.exchange(false)) return;
  std::lock_guard lock(SDLLock());
  ff::SDL_QuitSubSystem(SDL_INIT_AUDIO);
  if (ff::SDL_WasInit(SDL_INIT_EVERYTHING) == 0) ff::SDL_Quit();
  if (!IsMainThread()) ThreadEnds();
}

void TSoundSystem::ThreadEnds() { ff::SDL_TLSCleanup(); }

}  // namespace tavo
