// Program start-up and shut-down.
#include "core/app/app_main.h"

#include "core/app/app_wiring.h"

#include "core/base/arc_pack.h"
#include "core/base/cfg_config.h"
#include "core/base/file_layer.h"
#include "core/app/sys_session.h"
#include "core/vm/vm_script.h"
#include "core/app/win_geometry.h"
#include "core/app/win_main.h"
#include "platform/plat_fs.h"
#include "platform/plat_instance.h"
#include "platform/plat_msgbox.h"
#include "platform/plat_process.h"
#include "platform/plat_text.h"
#include "platform/plat_window.h"
#include "screens/scr_services.h"

namespace {

void StartupBox(const std::string& text_sjis) {
  Plat_MessageBox(nullptr, kAppWindowClass, text_sjis, MsgBoxButtons::kOk);
}

void StopFileLayer() {
  Arc_Shutdown();
  File_FreeFolderIndex();
  File_FreeLock();
}

}  // namespace

int App_Run(const AppOptions& options) {
  // 1. One instance.
  PlatInstanceLock* lock = nullptr;
  const InstanceLockResult held = PlatInst_Acquire(kAppInstanceLockName, options.lock_folder, &lock);
  if (held != InstanceLockResult::kAcquired) {
    const bool raised = PlatInst_ActivateRunning(kAppInstanceLockName);
    if (held == InstanceLockResult::kFailed && !raised)
      StartupBox(SJIS("別のユーザーが起動中です。ユーザーを切り替えて終了させてから起動して下さい。"));
    return 0;
  }

  // 2. Priority and system version: nothing to change on this platform.
  g_OsVersionFlag = 0;

  // 3. The program folder is the current folder and the root of all data.
  std::string folder = options.program_folder.empty() ? PlatFs_ExecutableFolder() : options.program_folder;
  if (!folder.empty() && folder.back() != '/') folder.push_back('/');
  Cfg_SetProgramFolder(folder);
  Plat_SetCurrentFolder(folder);
  File_SetProgramFolder(folder.c_str());

  // 4. File layer; a missing folder or pack list is no error.
  File_InitLock();
  File_InitFolderIndex();
  for (const char* name : {"graph", "se", "voice", "bgm"}) File_RegisterFolder(name);
  Arc_Init();

  // 5., 6. Save folder and settings.
  Cfg_InitSaveFolder();
  if (!Cfg_LoadGameIni(&g_GameSettings)) StartupBox(SJIS("設定ファイルの読み込みに失敗しました。"));

  // 7. Script data; the system data is read with it (VmServices::loadSystemData),
  // so the components join their hook tables first: the window position, the
  // full-screen bit and every other setting come from the system data.
  if (options.install_components) Sys_InstallComponents();
  if (!Vm_LoadScriptData()) {
    StartupBox(SJIS("システムファイルの読み込みに失敗しました。"));
    Sav_FreeSystemData();
    StopFileLayer();
    PlatInst_Release(lock);
    return 0;
  }

  // 8.-10. Window rectangle and position.
  const PlatRect size = PlatWin_AdjustRect(PlatRect{0, 0, kScreenWidth, kWindowClientHeight}, PlatWindowStyle::kWindowed);
  PlatRect desktop{0, 0, kScreenWidth, kScreenHeight};
  PlatWin_GetDesktopRect(&desktop);
  Win_FixStartPosition(&g_WindowPos, desktop.right, desktop.bottom);
  const WinPoint pos = Win_UnpackPos(g_WindowPos);

  // 11. The window; creating it starts the engine (the components joined
  // their hook tables before the script data was read).
  if (options.after_install) options.after_install();
  PlatWindowDesc desc;
  desc.caption_sjis = g_GameSettings.gametitle;
  desc.style = PlatWindowStyle::kWindowed;
  desc.outer = PlatRect{pos.x, pos.y, pos.x + size.Width(), pos.y + size.Height()};
  desc.proc = Win_WndProc;
  PlatWindow* window = Plat_InitVideo() ? PlatWin_Create(desc) : nullptr;
  int exit_code = 0;
  if (!window) {
    // A window that the engine start closed again has already run the whole
    // engine stop and says nothing; any other failure is reported.
    if (!g_MainWindow) {
      StartupBox(SJIS("ウィンドウ作成エラー"));
      Sav_FreeSystemData();
      Vm_FreeScriptData();
      StopFileLayer();
    }
  } else {
    // 12. Show it and run.
    PlatInst_SetWindow(lock, window);
    PlatWin_Show(window);
    PlatWin_UpdateWindow(window);
    PlatWin_BringToFront(window);
    exit_code = Win_RunMainLoop();
    PlatInst_SetWindow(lock, nullptr);
    PlatWin_Release(window);
  }
  g_MainWindow = nullptr;

  // 13. Leave.
  Plat_ShutdownVideo();
  PlatInst_Release(lock);
  Sys_RunExitLaunch();
  return exit_code;
}

int App_Main(int, char**) {
  AppOptions options;
  options.install_components = true;
  return App_Run(options);
}
