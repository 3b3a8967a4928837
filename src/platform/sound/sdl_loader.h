#pragma once
// SDL's audio and WAV functions, taken from the shared library only when the
// first sound needs them: the program does not link SDL, so its start-up pays
// neither for SDL nor for the thirty-odd libraries SDL pulls in.
#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <string>

struct TSdlAudio {
    decltype(&SDL_GetError) GetError;
    decltype(&SDL_SetHint) SetHint;
    decltype(&SDL_SetMainReady) SetMainReady;
    decltype(&SDL_WasInit) WasInit;
    decltype(&SDL_InitSubSystem) InitSubSystem;
    decltype(&SDL_QuitSubSystem) QuitSubSystem;
    decltype(&SDL_RWFromFP) RWFromFP;
    decltype(&SDL_LoadWAV_RW) LoadWAV_RW;
    decltype(&SDL_FreeWAV) FreeWAV;
    decltype(&SDL_OpenAudioDevice) OpenAudioDevice;
    decltype(&SDL_CloseAudioDevice) CloseAudioDevice;
    decltype(&SDL_PauseAudioDevice) PauseAudioDevice;
    decltype(&SDL_QueueAudio) QueueAudio;
    decltype(&SDL_GetQueuedAudioSize) GetQueuedAudioSize;
    decltype(&SDL_ClearQueuedAudio) ClearQueuedAudio;
    decltype(&SDL_GetAudioDeviceStatus) GetAudioDeviceStatus;
};

// The library SDL is loaded from.
inline constexpr const char* kSdlLibrary = "libSDL2-2.0.so.0";

// The functions of SDL, loaded at the first call. Null when the library cannot
// be loaded or lacks one of them: the machine then plays no sound, as one
// without an audio output; why is told once on stderr.
const TSdlAudio* SdlAudio();

// Loads library and resolves every function of the table from it; null, with
// the reason in problem, when that fails. Each call loads afresh; SdlAudio keeps
// the first result.
const TSdlAudio* LoadSdlAudio(const char* library, std::string& problem);
