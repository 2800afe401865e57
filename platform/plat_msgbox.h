#pragma once
// Modal message boxes.
//
// Caption and text are Shift-JIS, as the game keeps them. On a desktop the box
// is SDL's; with no display (SDL's dummy video driver, or neither DISPLAY nor
// WAYLAND_DISPLAY set, or the box cannot be shown) the caption and text are
// written to stderr as UTF-8 and the default button (the first one: OK) is
// taken, so tests and CI never block.
//
// Main thread only. Tests install a recording double with
// Plat_SetMessageBoxService and restore the previous service afterwards.
#include <string>
#include <string_view>
#include <vector>

struct PlatWindow;

enum class MsgBoxButtons { kOk, kOkCancel };

// The answers keep the values the game's code compares against.
enum MsgBoxAnswer : int { kMsgBoxOk = 1, kMsgBoxCancel = 2 };

struct MsgBoxRequest {
  PlatWindow* owner = nullptr;  // null: no owner window
  std::string caption;          // Shift-JIS
  std::string text;             // Shift-JIS
  MsgBoxButtons buttons = MsgBoxButtons::kOk;
};

class IMessageBoxService {
 public:
  virtual ~IMessageBoxService() = default;
  // Shows the box modally and returns the answer (kMsgBoxOk / kMsgBoxCancel).
  virtual int Show(const MsgBoxRequest& request) = 0;
};

// Shows a box through the installed service. Returns kMsgBoxOk or kMsgBoxCancel.
int Plat_MessageBox(PlatWindow* owner, std::string_view caption_sjis, std::string_view text_sjis,
                    MsgBoxButtons buttons);

// Installs a service (null: the system one) and returns the one it replaced.
IMessageBoxService* Plat_SetMessageBoxService(IMessageBoxService* service);

// True when no desktop can show a box: boxes go to stderr.
bool Plat_IsHeadless();

// Test double: records every request and answers with `answer`.
class CRecordingMessageBox : public IMessageBoxService {
 public:
  int Show(const MsgBoxRequest& request) override {
    calls.push_back(request);
    return answer;
  }
  std::vector<MsgBoxRequest> calls;
  int answer = kMsgBoxOk;
};

// Installs a service for the lifetime of the guard (tests).
class CScopedMessageBoxService {
 public:
  explicit CScopedMessageBoxService(IMessageBoxService* service)
      : previous_(Plat_SetMessageBoxService(service)) {}
  ~CScopedMessageBoxService() { Plat_SetMessageBoxService(previous_); }
  CScopedMessageBoxService(const CScopedMessageBoxService&) = delete;
  CScopedMessageBoxService& operator=(const CScopedMessageBoxService&) = delete;

 private:
  IMessageBoxService* previous_;
};
