/*
 * Shows a message box through SDL, or prints it to stderr when there is no display to show it on.
 * Plat_MessageBox packs its arguments into a request and passes it to the installed service, which
 * is the SDL one until another is set. That service converts both strings to UTF-8 first, so the
 * box and the stderr path use the same text. The service pointer is a plain global without a lock.
 */
#include "platform/plat_msgbox.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/plat_text.h"
#include "platform/plat_window_sdl.h"

namespace {

// Writes the box to stderr and takes the default button.
int ShowOnStderr(const std::string& caption, const std::string& text) {
  std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
  std::fflush(stderr);
  return kMsgBoxOk;
}

class CSystemMessageBox : public IMessageBoxService {
 public:
  int Show(const MsgBoxRequest& request) override {
    const std::string caption = Plat_SjisToUtf8Lenient(request.caption);
    const std::string text = Plat_SjisToUtf8Lenient(request.text);
    if (Plat_IsHeadless()) return ShowOnStderr(caption, text);

    // Both entries start zeroed; the second is filled only for kOkCancel, and numbuttons keeps SDL
    // from reading it otherwise.
    SDL_MessageBoxButtonData buttons[2] = {};
    int count = 1;
    buttons[0].flags = SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    buttons[0].buttonid = kMsgBoxOk;
    buttons[0].text = "OK";
    if (request.buttons == MsgBoxButtons::kOkCancel) {
      buttons[1].flags = SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
      buttons[1].buttonid = kMsgBoxCancel;
      buttons[1].text = "\xE3\x82\xAD\xE3\x83\xA3\xE3\x83\xB3\xE3\x82\xBB\xE3\x83\xAB";  // キャンセル
      count = 2;
    }
    SDL_MessageBoxData data = {};
    data.flags = SDL_MESSAGEBOX_INFORMATION;
    data.window = PlatWindow_SdlHandle(request.owner);
    data.title = caption.c_str();
    data.message = text.c_str();
    data.numbuttons = count;
    data.buttons = buttons;
    // SDL stores the buttonid of the pressed button here. The ids are the kMsgBox answers
    // themselves, so the value can be returned without mapping.
    int pressed = -1;
    if (SDL_ShowMessageBox(&data, &pressed) != 0) return ShowOnStderr(caption, text);
    // Closing the box without a button counts as the escape button.
    if (pressed < 0) return request.buttons == MsgBoxButtons::kOkCancel ? kMsgBoxCancel : kMsgBoxOk;
    return pressed;
  }
};

CSystemMessageBox g_SystemMessageBox;
IMessageBoxService* g_MessageBoxService = &g_SystemMessageBox;

bool EnvIs(const char* name, const char* value) {
  const char* v = std::getenv(name);
  return v && std::strcmp(v, value) == 0;
}

// A variable that is set but empty counts as not set.
bool EnvSet(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

}  // namespace

bool Plat_IsHeadless() {
  // The driver name is null until SDL's video is initialised, so the environment is consulted as
  // well.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver && std::strcmp(driver, "dummy") == 0) return true;
  if (EnvIs("SDL_VIDEODRIVER", "dummy") || EnvIs("SDL_VIDEODRIVER", "offscreen")) return true;
  return !EnvSet("DISPLAY") && !EnvSet("WAYLAND_DISPLAY");
}

int Plat_MessageBox(PlatWindow* owner, std::string_view caption_sjis, std::string_view text_sjis,
                    MsgBoxButtons buttons) {
  MsgBoxRequest request;
  request.owner = owner;
  request.caption.assign(caption_sjis);
  request.text.assign(text_sjis);
  request.buttons = buttons;
  return g_MessageBoxService->Show(request);
}

IMessageBoxService* Plat_SetMessageBoxService(IMessageBoxService* service) {
  IMessageBoxService* previous = g_MessageBoxService;
  // The pointer is never null, which is why Plat_MessageBox calls through it unchecked.
  g_MessageBoxService = service ? service : &g_SystemMessageBox;
  return previous;
}
