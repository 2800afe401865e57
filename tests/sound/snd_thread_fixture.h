#pragma once
// The real sound thread on a fake device the test plays forward: Play renders
// output in 10 ms blocks and sleeps 10 ms of real time between them, so the
// thread sees a device that plays at about real speed.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/plat_audio.h"
#include "sound/snd_services.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/program_folder_fixture.h"
#include "tools/snd_writers.h"

namespace vstest {

class CRecordingDevice : public CAudioDevice {
 public:
  CRecordingDevice() { live = this; }
  ~CRecordingDevice() override {
    buffersAtEnd = static_cast<int>(BufferCount());
    live = nullptr;
  }
  static inline CRecordingDevice* live = nullptr;
  static inline int buffersAtEnd = -1;
};

inline std::unique_ptr<CAudioDevice> MakeRecordingDevice() { return std::make_unique<CRecordingDevice>(); }
inline std::unique_ptr<CAudioDevice> MakeNoDevice() { return nullptr; }

class SoundThreadTest : public ProgramFolderTest {
 protected:
  ScopedEngineState engine_;

  void SetUp() override {
    ProgramFolderTest::SetUp();
    previous_ = Plat_SetAudioDeviceFactory(MakeRecordingDevice);
    CRecordingDevice::buffersAtEnd = -1;
  }
  void TearDown() override {
    Snd_Shutdown();
    Plat_SetAudioDeviceFactory(previous_);
    ProgramFolderTest::TearDown();
  }
  void WriteFile(const std::string& rel, const std::vector<uint8_t>& bytes) {
    dir_.Write(rel, std::string(bytes.begin(), bytes.end()));
  }
  void WriteOgg(const std::string& rel, const Tool::Pcm& pcm) {
    std::vector<uint8_t> o;
    ASSERT_TRUE(Tool::Ogg_Encode(pcm, 0.4f, &o));
    WriteFile(rel, o);
  }
  // Waits until the thread has its device.
  void StartSound() {
    ASSERT_EQ(Snd_Startup(nullptr), 1);
    for (int i = 0; i < 500 && !CRecordingDevice::live; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_NE(CRecordingDevice::live, nullptr);
  }
  // Plays ms of output; appended to out when given.
  void Play(uint32_t ms, std::vector<int16_t>* out = nullptr) {
    std::vector<int16_t> block(441 * 2);
    for (uint32_t t = 0; t < ms; t += 10) {
      CRecordingDevice::live->Render(block.data(), 441);
      if (out) out->insert(out->end(), block.begin(), block.end());
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  // Waits up to ms of real time for a condition the thread makes true.
  template <typename F>
  bool Eventually(F f, int ms = 2000) {
    for (int i = 0; i < ms / 5; ++i) {
      if (f()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return f();
  }

  AudioDeviceFactory previous_ = nullptr;
};

}  // namespace vstest
