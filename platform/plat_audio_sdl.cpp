// The system audio output: SDL's audio device pulls the mixer.
#include <SDL.h>

#include <cstdio>
#include <mutex>

#include "platform/plat_audio.h"

namespace {

// SDL counts its subsystem starts; the sound thread starts and stops audio
// while the main thread owns video, so the two are kept apart by a lock.
std::mutex g_SdlAudioLock;

class CSdlAudioDevice : public CAudioDevice {
 public:
  bool Open() {
    std::lock_guard<std::mutex> lock(g_SdlAudioLock);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    started_ = true;
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(kAudioOutputRate);
    want.format = AUDIO_S16SYS;
    want.channels = kAudioOutputChannels;
    // 512 frames: about 12 ms from a start request to its first sample.
    want.samples = 512;
    want.callback = &CSdlAudioDevice::Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) return false;
    SDL_PauseAudioDevice(device_, 0);
    return true;
  }

  ~CSdlAudioDevice() override {
    std::lock_guard<std::mutex> lock(g_SdlAudioLock);
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    if (started_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

 private:
  static void SDLCALL Callback(void* userdata, Uint8* stream, int len) {
    auto* self = static_cast<CSdlAudioDevice*>(userdata);
    self->Render(reinterpret_cast<int16_t*>(stream), static_cast<uint32_t>(len) / 4u);
  }

  SDL_AudioDeviceID device_ = 0;
  bool started_ = false;
};

}  // namespace

std::unique_ptr<CAudioDevice> Plat_OpenSystemAudioDevice() {
  auto device = std::make_unique<CSdlAudioDevice>();
  if (!device->Open()) return nullptr;
  return device;
}
