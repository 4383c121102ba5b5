#pragma once
// Entry points of SDL 2 that the player calls (sound only).
#define TAVO_SDL_ENTRIES(X)                                                     \
  X(SDL_GetVersion) X(SDL_Init) X(SDL_InitSubSystem) X(SDL_QuitSubSystem)      \
  X(SDL_Quit) X(SDL_GetError) X(SDL_setenv) X(SDL_OpenAudioDevice)             \
  X(SDL_CloseAudioDevice) X(SDL_PauseAudioDevice) X(SDL_LockAudioDevice)       \
  X(SDL_UnlockAudioDevice) X(SDL_MixAudioFormat) X(SDL_GetCurrentAudioDriver)  \
  X(SDL_GetNumAudioDevices) X(SDL_GetAudioDeviceStatus) X(SDL_SetHintWithPriority)     \
  X(SDL_ResetHint) X(SDL_WasInit) X(SDL_TLSCleanup)
