// Loading SDL's shared library on demand and resolving the audio functions the
// player uses from it.
#include "platform/sound/sdl_loader.h"

#include <cstdio>
#include <dlfcn.h>

namespace {
// A copy: the loader's own text does not outlive the next call into it.
std::string LastError()
{
    const char* error = dlerror();
    return error ? error : "reason unknown";
}

template <class F> bool Resolve(void* library, const char* name, F& function)
{
    function = reinterpret_cast<F>(dlsym(library, name));
    return function != nullptr;
}
} // namespace

const TSdlAudio* LoadSdlAudio(const char* library, std::string& problem)
{
    // Local: SDL's symbols stay out of the global scope, where they could stand
    // in for another library's.
    void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        problem = LastError();
        return nullptr;
    }
    auto* sdl = new TSdlAudio{};
    const bool complete =
        Resolve(handle, "SDL_GetError", sdl->GetError) && Resolve(handle, "SDL_SetHint", sdl->SetHint) &&
        Resolve(handle, "SDL_SetMainReady", sdl->SetMainReady) && Resolve(handle, "SDL_WasInit", sdl->WasInit) &&
        Resolve(handle, "SDL_InitSubSystem", sdl->InitSubSystem) &&
        Resolve(handle, "SDL_QuitSubSystem", sdl->QuitSubSystem) && Resolve(handle, "SDL_RWFromFP", sdl->RWFromFP) &&
        Resolve(handle, "SDL_LoadWAV_RW", sdl->LoadWAV_RW) && Resolve(handle, "SDL_FreeWAV", sdl->FreeWAV) &&
        Resolve(handle, "SDL_OpenAudioDevice", sdl->OpenAudioDevice) &&
        Resolve(handle, "SDL_CloseAudioDevice", sdl->CloseAudioDevice) &&
        Resolve(handle, "SDL_PauseAudioDevice", sdl->PauseAudioDevice) &&
        Resolve(handle, "SDL_QueueAudio", sdl->QueueAudio) &&
        Resolve(handle, "SDL_GetQueuedAudioSize", sdl->GetQueuedAudioSize) &&
        Resolve(handle, "SDL_ClearQueuedAudio", sdl->ClearQueuedAudio) &&
        Resolve(handle, "SDL_GetAudioDeviceStatus", sdl->GetAudioDeviceStatus);
    if (!complete) {
        problem = LastError();
        delete sdl;
        dlclose(handle);
        return nullptr;
    }
    // The library stays loaded for the rest of the program: its audio thread may
    // still run after the last sound.
    return sdl;
}

const TSdlAudio* SdlAudio()
{
    static const TSdlAudio* const sdl = [] {
        std::string problem;
        const TSdlAudio* loaded = LoadSdlAudio(kSdlLibrary, problem);
        if (!loaded)
            std::fprintf(stderr, "vardino: sounds stay silent: %s cannot be used (%s)\n", kSdlLibrary, problem.c_str());
        return loaded;
    }();
    return sdl;
}
