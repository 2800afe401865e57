// The composition root: the one place that joins the subsystems to each
// other's hook and service tables. Every table's own defaults answer
// "absent" and call nobody; the functions here point them at the subsystems
// that exist. Each hook is filled by exactly one function here, so the order
// of the calls in App_WireComponents does not matter.
//
// [SECTION] Components: App_WireComponents, App_ResetTables
// [SECTION] Interpreter: g_VmServices: sprites, sound, widgets, screens, battle
// [SECTION] Scene: the sprite store, the draw list, the animations and the renderer
// [SECTION] Graphic cache: the sprite store's and the animation's graphic hooks
// [SECTION] Graphics: the front end to the engine, the device loss, the glyph atlas
// [SECTION] Timelines: the motion timelines and the quake
// [SECTION] Transitions: the transitions to the frame driver and the front end
// [SECTION] Widgets: hit regions, the cursor, menus and routes to the input routing,
//   the renderer, the transitions and the display
// [SECTION] Text: the text layers, the message window and the backlog
// [SECTION] Input: the window procedure's input hooks and the input receivers
// [SECTION] Backlog level: the built-in programs and the backlog level
// [SECTION] Effects: weather, 3D particles, frame overlay
// [SECTION] Sound: the sound front end and what a load restores of the sound
// [SECTION] Movies: the movie playback to the engine, renderer, device and sound
// [SECTION] Save screens: the save screens' questions, quick saves and notices
// [SECTION] Save data: the snapshot's hooks and the resume after a load
// [SECTION] Image buffers: the worker and buffers to the front end, glyphs, thumbnail pages
// [SECTION] Plug-ins: the effect plug-in host to the transitions, the scene and the start-up
// [SECTION] Screens: the pause overlay's line in the draw list
#include "core/app/app_wiring.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "battle_view/btl_services.h"
#include "core/app/blog_level.h"
#include "core/app/input_route.h"
#include "core/app/ops_msg.h"
#include "core/app/ops_sound.h"
#include "core/app/ops_system.h"
#include "core/app/ops_text.h"
#include "core/app/ops_widgets.h"
#include "core/app/sys_session.h"
#include "core/app/vm_op_groups.h"
#include "core/app/win_main.h"
#include "core/base/cfg_settings.h"
#include "core/base/clock_engine.h"
#include "core/base/def_records.h"
#include "core/vm/vm_callstack.h"
#include "core/vm/vm_context.h"
#include "core/vm/vm_lists.h"
#include "core/vm/vm_script.h"
#include "core/vm/vm_services.h"
#include "core/vm/vm_value.h"
#include "graphics/gcache.h"
#include "graphics/eff_plugin.h"
#include "graphics/gdraw.h"
#include "graphics/gfx_blend.h"
#include "graphics/gfx_device.h"
#include "platform/plat_input.h"
#include "graphics/img_buffer.h"
#include "platform/plat_window.h"
#include "scene/anm_player.h"
#include "scene/anm_services.h"
#include "scene/anm_slots.h"
#include "scene/draw_list.h"
#include "scene/eff_fall.h"
#include "scene/eff_particles.h"
#include "scene/eff_rain.h"
#include "scene/eff_snow.h"
#include "scene/eff_weather.h"
#include "scene/frame_overlay.h"
#include "scene/fx2_effect.h"
#include "scene/gfx_capture.h"
#include "scene/gfx_front.h"
#include "scene/gfx_render.h"
#include "scene/motion_timeline.h"
#include "scene/mov_player.h"
#include "scene/ptc_system.h"
#include "scene/quake_effect.h"
#include "scene/spr_factory.h"
#include "scene/spr_store.h"
#include "scene/trans_core.h"
#include "scene/trans_plugin.h"
#include "screens/sav_folder.h"
#include "screens/sav_snapshot.h"
#include "screens/sav_sysdata.h"
#include "screens/scr_services.h"
#include "screens/snd_sysvoice.h"
#include "sound/snd_services.h"
#include "text/backlog_log.h"
#include "text/font_data.h"
#include "text/font_data_format.h"
#include "text/font_face.h"
#include "text/glyph_draw.h"
#include "text/glyph_sprite.h"
#include "text/msgwin_services.h"
#include "text/msgwin_window.h"
#include "text/tlayer_layer.h"
#include "text/tlayer_services.h"
#include "ui/ui_msgbars.h"
#include "ui/ui_services.h"
#include "versus/vs_services.h"

// [SECTION] Components
void App_WireComponents() {
  App_WireVmServices();
  App_WireScene();
  App_WireGraphicCache();
  App_WireGraphics();
  App_WireTimelines();
  App_WireTransitions();
  App_WireTextLayers();
  App_WireMessageWindow();
  App_WireMessageWindowPictures();
  App_WireBacklog();
  App_WireBacklogView();
  App_WireWidgets();
  App_WireInput();
  App_WireInputReceivers();
  App_WireBacklogLevel();
  App_WireEffects();
  App_WireSound();
  App_WireMovies();
  App_WireSaveScreens();
  App_WireSaveData();
  App_WireImageBuffers();
  App_WirePlugins();
  App_WireScreens();
  Vm_InstallOpGroups();
}

void App_ResetTables() {
  Vm_ResetServices();
  Sys_ResetEngineHooks();
  Inp_ResetServices();
  OpsSystem_ResetServices();
  Vm_ResetResumeServices();
  Vm_ResetSystemCommandServices();
  Log_ResetServices();
  MsgWin_ResetServices();
  Snd_ResetHooks();
  Spr_Services() = SpriteServices{};
  Spr_FactoryMovieHook() = nullptr;
  DrawList_Hooks() = DrawListHooks{};
  Anm_ResetServices();
  Motion_ResetServices();
  Trans_Services() = TransServices{};
  Trans_PluginHost() = TransPluginHost{};
  Dx_TransitionRenderHook() = nullptr;
  Gfx_FrontHooks() = GfxFrontHooks{};
  Dx_ResetRenderHooks();
  Gfx_SetDeviceHooks(GfxDeviceHooks{});
  Sav_ResetSnapshotHooks();
  Sav_ResetDialogHooks();
  Dlg_Services() = DlgServices{};
  Img_TextHooks() = ImgTextHooks{};
  Img_ThumbHooks() = ImgThumbHooks{};
  Eff_PluginHooks() = EffPluginHooks{};
  Ui_ButtonServices() = ButtonServices{};
}

// [SECTION] Interpreter
namespace {

// Stage select, party select, versus select and versus settings (waits 95..98).
int32_t SelectTick(int32_t wait, int32_t skipped) {
  switch (wait) {
    case kWaitStageSelect: return Btl_TickStageSelect(skipped) ? 1 : 0;
    case kWaitPartySelect: return Btl_TickPartySelect(skipped);
    case kWaitVersusSelect: return Btl_TickVsSelect(skipped) ? 1 : 0;
    case kWaitVersusSettings: return Btl_TickVsSetting(skipped) ? 1 : 0;
    default: return 1;
  }
}

int32_t SelectFinish(int32_t wait, int32_t result) {
  switch (wait) {
    case kWaitStageSelect:
      g_ResultRegister = Btl_GetStageSelectResult();
      Btl_StageSelectStoreResult();
      Btl_StageSelectClose(0);
      return kWaitNone;
    case kWaitPartySelect: {
      if (result == 1) {
        Btl_PartySelectStoreResult();
        Btl_PartySelectFinish();
        // The stage name belongs to the screen: copy it before the screen goes.
        const char* stage = Btl_GetPartySelectStageName(0);
        const std::string name = stage ? stage : "";
        Btl_PartySelectDestroy();
        return Btl_MenuStartBattle(name.c_str(), 0, &g_InputBlocked) ? kWaitBattle : kWaitNone;
      }
      Btl_PartySelectFinish();
      Btl_PartySelectDestroy();
      g_ResultRegister = -1;
      return kWaitNone;
    }
    case kWaitVersusSelect:
      Btl_VsSelectStoreResult();
      Btl_VsSelectFinish();
      Btl_VsSelectDestroy();
      return kWaitNone;
    case kWaitVersusSettings:
      Btl_VsSettingStoreResult();
      Btl_VsSettingFinish();
      Btl_VsSettingDestroy();
      return kWaitNone;
    default: return kWaitNone;
  }
}

void SelectClose(int32_t wait) {
  switch (wait) {
    case kWaitStageSelect: Btl_StageSelectClose(0); break;  // keeps its remembered choice
    case kWaitPartySelect: Btl_PartySelectDestroy(); break;
    case kWaitVersusSelect: Btl_VsSelectDestroy(); break;
    case kWaitVersusSettings: Btl_VsSettingDestroy(); break;
    default: break;
  }
}

}  // namespace

void App_WireVmServices() {
  VmServices& s = g_VmServices;
  // frame
  s.showLayer = [](int32_t layer, int32_t on) { Spr_ShowLayer(layer, on != 0); };
  // sound
  s.sndStopVoice = Snd_StopVoice;
  s.sndPlayBattleSe = [](int32_t id) { Snd_PlayBattleSe(id); };
  // widgets and input
  s.clearFocus = Hit_ClearFocus;
  s.serviceClickedButton = OpsWidgets_ServiceClickedButton;
  s.deleteButtonsFromLevel = OpsWidgets_DeleteGroupsFromLevel;
  s.deleteButtonGroup0AndChoiceList = OpsWidgets_DeleteGroup0AndChoiceList;
  s.deleteSpritesFromLayer = Spr_DeleteFromLayer;
  s.createConfirmDialog = [] { Dlg_Init(); };
  // A question that is no longer up (or a dialog that could not be made)
  // ends the wait: nothing is left to answer it.
  s.dlgGetAnswer = [] { return static_cast<int>(Dlg_GetAnswerOr3()); };
  s.dlgClose = Dlg_Close;
  // system screens
  s.optUpdate = [] { return static_cast<int>(Opt_Update()); };
  s.optClose = Opt_Close;
  s.optSetFooterButtonState = [](uint32_t kind, int32_t on) { Opt_SetFooterButtonState(int32_t(kind), on != 0); };
  s.saveScreenUpdate = [] { return static_cast<int>(Ui_UpdateSaveScreen()); };
  s.saveScreenClose = Ui_CloseSaveScreen;
  s.saveScreenCursor = Ui_GetSaveScreenCursor;
  s.pauseHide = Pause_Hide;
  s.openSaveScreen = [](uint32_t mode, int32_t ret) { return Ui_OpenSaveScreen(mode, g_ScriptLevel, ret); };
  s.loadSystemData = [](int32_t words, uint32_t readFlags, uint32_t fileFlags) {
    Sav_LoadSystemData(SystemDataLayout{words, readFlags, fileFlags});
  };
  s.setUnlockFlag = [](int32_t n) { Sav_SetUnlockFlag(static_cast<uint32_t>(n)); };
  s.setExitLaunch = Sys_SetExitLaunch;
  s.runExitLaunch = [] { Sys_RunExitLaunch(); };
  s.clearExitLaunch = Sys_ClearExitLaunch;
  s.openFolder = [](const char* name, const char* base) { Sys_OpenFolder(name, base); };
  s.openVolumeControl = [] { Sys_OpenVolumeControl(); };
  s.isFullscreen = Win_IsFullscreen;
  // The full-screen setting instruction goes through the window, like the
  // other mode switches: it also marks the move as ours and takes the focus.
  s.toggleFullscreen = [] { PlatWin_SendMessage(g_MainWindow, kWmToggleFullscreen, 0, 0); };
  // The advance request is a left-button release whose position is -1.
  s.postAutoClick = [] { PlatWin_PostMessage(g_MainWindow, kWmLButtonUp, 0, -1); };
  // battle and selection screens
  s.btlIsRunning = Btl_IsRunning;
  s.btlUpdateHud = Btl_UpdateHud;
  s.btlUpdateBattle = Btl_UpdateBattle;
  s.btlGetResult = Btl_GetResult;
  s.btlEndBattle = Btl_EndBattle;
  s.btlSetUiFlags = [](int32_t bits) { Btl_SetUiFlags(static_cast<uint32_t>(bits)); };
  s.btlTickStatusView = Btl_TickStatusView;
  s.btlCloseStatusView = Btl_CloseStatusView;
  s.selectTick = SelectTick;
  s.selectFinish = SelectFinish;
  s.selectClose = SelectClose;
  // sprites
  s.spriteFromDef = [](const char* def, int32_t preset, int32_t requestedId, int32_t layerBase, uint32_t* flags) {
    Sprite* sprite = Spr_AddFromDefGetSprite(def, preset, uint32_t(requestedId), layerBase);
    if (flags) *flags = sprite ? sprite->flags : 0;
    return sprite ? int32_t(sprite->id) : 0;
  };
}

// [SECTION] Scene
namespace {

// The flash plane: the factories' full-screen colour plane with the plain
// alpha blend, as the fades use.
constexpr uint32_t kFlashPlaneBlend = 0;

Sprite* FlashPlane(uint32_t argb, int32_t layer) {
  const uint32_t id = Spr_AddColourPlane(kFlashPlaneBlend, argb, layer, 0);
  return id ? Spr_FindById(id) : nullptr;
}

}  // namespace

void App_WireScene() {
  // What the sprite store does when a sprite goes: its animation players are
  // deleted, the renderer's resources freed, and the timelines holding it
  // forget it (or move to the sprite that replaces it).
  SpriteServices& s = Spr_Services();
  s.animRelease = Anm_DeletePlayer;
  s.renderResFree = Dx_FreeSpriteResources;
  s.referrerDrop[kSprRefTimeline] = Motion_DropReferrer;
  s.referrerRetarget = Motion_RetargetReferrer;

  // A timeline's flash is a colour plane; its animation steps restart the
  // sprite's animation slots.
  MotionServices& m = Motion_Services();
  m.addColourPlane = FlashPlane;
  m.restartAnims = Spr_RestartAnims;

  // The draw list's sprites are drawn as they are now, on the back buffer.
  DrawListHooks& d = DrawList_Hooks();
  d.drawSprite = [](Sprite* sprite) { Dx_DrawSprite(sprite, true, true); };
  d.setBlend = [](uint32_t blend) { Gfx_SetBlendMode(blend); };

  // An animation command that makes a child sprite, and the sounds and
  // voices animations play.
  AnmServices& a = Anm_Services();
  a.createAttached = Spr_CreateAttached;
  a.loadSe = [](const char* name, int32_t id, int32_t pan) { return Snd_LoadSe(name, id, pan); };
  a.playSe = [](int32_t id, int32_t loop) { Snd_PlaySe(id, loop); };
  a.playVoice = [](const char* name, int32_t pan, int32_t key, int32_t volume) {
    return Snd_PlayVoice(name, pan, key, volume);
  };
  a.lookupVoiceSettings = [](const char* name, int32_t* key) { return Snd_LookupVoiceSettings(name, key); };
  a.loadBgm = [](const char* name, int32_t loop) { Snd_LoadBgm(name, loop); };
  a.crossFadeBgm = [](int32_t fadeMs) { Snd_CrossFadeBgm(fadeMs); };

  // The end of the scene: the draw list, and the thumbnails' temporary
  // sprites made from a definition.
  DxRenderHooks& r = Dx_RenderHooks();
  r.drawListDrawAll = [] { DrawList_DrawAll(); };
  r.createThumbSprite = [](const char* name) { return Spr_CreateFromDef(name, -1, nullptr, 0, false, nullptr); };
  r.destroyThumbSprite = [](Sprite* sprite) { Spr_Destroy(sprite, true); };
}

// [SECTION] Graphic cache
void App_WireGraphicCache() {
  SpriteServices& s = Spr_Services();
  s.graphicAddRef = [](GraphicCacheEntry* e) { Tex_AddRef(e); };
  s.graphicRelease = Tex_Release;
  s.graphicCopyRect = [](GraphicCacheEntry* dst, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy,
                         GraphicCacheEntry* src) { return Tex_CopyRectUpload(dst, x, y, w, h, src, sx, sy); };
  s.graphicBlendRect = [](GraphicCacheEntry* dst, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx,
                          int32_t sy, GraphicCacheEntry* src, int32_t mode) {
    return Tex_BlendRectUpload(dst, x, y, w, h, src, sx, sy, mode);
  };
  AnmServices& a = Anm_Services();
  a.loadGraphic = [](const char* name, uint32_t flags, int32_t filterKey) {
    GraphicCacheEntry* e = Tex_LoadGraphic(flags, name, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                           nullptr, filterKey, 0, nullptr);
    // An animation's picture that is not there (a damaged one the cache reports).
    if (!e && Tex_LastLoadWasMissing()) Tex_ReportUnusableImage(name, true);
    return e;
  };
  a.graphicAddRef = [](GraphicCacheEntry* e) { Tex_AddRef(e); };
  a.graphicRelease = Tex_Release;
  a.cloneFiltered = [](GraphicCacheEntry* e, int32_t filterKey) { return Tex_CloneFiltered(e, nullptr, filterKey); };
  a.loadOnDemand = [](GraphicCacheEntry* e, uint32_t options) { Tex_LoadOnDemandLocked(e, options); };
  a.unloadOnDemand = [](GraphicCacheEntry* e) { Tex_UnloadOnDemand(e); };
}

// [SECTION] Graphics
void App_WireGlyphAtlas() {
  // The glyph atlas rides on the front end's start, stop and frame commit,
  // the renderer draws its glyphs between the layer bands, and the draw
  // list's glyph nodes lie on top of the scene (always mapped). Every glyph
  // draw returns at once while the atlas is not started.
  GfxFrontHooks& f = Gfx_FrontHooks();
  f.glyphsStartup = [] { Font_StartupAtlas(); };
  f.glyphsShutdown = [] { Font_ShutdownAtlas(); };
  f.glyphsCommit = [] { Font_CommitGlyphs(); };
  Dx_RenderHooks().drawLayerGlyphs = [](int32_t key, bool current, bool mapped) {
    return Font_DrawLayerGlyphs(key, current, mapped);
  };
  DrawListHooks& d = DrawList_Hooks();
  d.drawGlyphOutlined = [](GlyphSprite* glyph) { Font_DrawGlyphOutlined(glyph, true); };
  d.drawGlyphGradient = [](GlyphSprite* glyph) { Font_DrawGlyphGradient(glyph, true); };
}

void App_WireDeviceReset() {
  // Around a device reset the owners of device textures drop them and make
  // them again: the transitions' tiles, the graphic cache, the glyph atlas.
  // (The movies' own device hooks: App_WireMovies.)
  GfxDeviceHooks& d = Gfx_DeviceHooks();
  d.releaseTransitionTextures = Trans_ReleaseTextures;
  d.releaseCacheTextures = [] { Tex_ReleaseAllTextures(); };
  d.releaseAtlasTextures = Font_ReleaseAtlasTextures;
  d.restoreCacheTextures = [] { return Tex_RestoreAllTextures(); };
  d.restoreAtlas = Font_RestoreAtlas;
  d.restoreTransitionTiles = Trans_RestoreTextures;
}

void App_WireGraphics() {
  App_WireGlyphAtlas();
  App_WireDeviceReset();
  EngineHooks& h = g_EngineHooks;
  h.gfxInitSystem = [](PlatWindow* w, const GameSettings* st, uint32_t mode) {
    return int(Gfx_InitSystem(w, st ? st->gametitle : "", mode));
  };
  h.gfxShutdown = [] { Gfx_ShutdownSystem(); };
  h.gfxTestDeviceState = [] {
    const GpuResult r = Gfx_TestDeviceState();
    if (r == GPU_OK) return kGfxDeviceOk;
    if (r == GPU_ERR_DEVICELOST) return kGfxDeviceLost;
    if (r == GPU_ERR_DEVICENOTRESET) return kGfxDeviceNotReset;
    return kGfxDeviceError;
  };
  h.dxResetDevice = [](int32_t force) { return Dx_ResetDevice(force != 0) ? 1 : 0; };
  h.gfxRestoreDevice = [](int32_t force) { return Gfx_RestoreDevice(force != 0) ? 1 : 0; };
  h.gfxLeaveDisplayMode = [] { Gfx_LeaveDisplayMode(); };
  h.gfxPresentFrame = [] { Gfx_PresentFrame(g_MainWindow); };
  h.gfxPresentRect = [](int32_t l, int32_t t, int32_t r, int32_t b) {
    const Rect rect{l, t, r, b};
    return Gfx_PresentRect(&rect) ? 1 : 0;
  };
  h.gfxSyncFrontBuffer = [] {
    if (g_GraphicsReady) Gfx_SyncFrontBuffer();
  };

  g_VmServices.commitFrame = [](int32_t skipped) { Gfx_CommitFrame(skipped); };
}

// [SECTION] Timelines
void App_WireTimelines() {
  MotionServices& m = Motion_Services();
  m.playSe = [](int32_t id, int32_t loop) { Snd_PlaySe(id, loop); };
  m.playBattleSe = [](int32_t n) { Snd_PlayBattleSe(n); };

  // The frame driver's timeline and quake waits (5, 21 and the continuous
  // quake) reach the script's timelines.
  VmServices& v = g_VmServices;
  v.timelineExists = [] { return g_CurrentTimeline != nullptr; };
  v.timelineUpdate = [](int64_t now) { return g_CurrentTimeline ? g_CurrentTimeline->Update(now) : true; };
  v.timelineDelete = Motion_DeleteCurrent;
  v.clearChains = [] { Spr_ClearChain(nullptr); };
  v.updateQuake = [](uint32_t now) -> int {
    if (!g_QuakeTimeline) return -1;
    return g_QuakeTimeline->Update(now) ? 1 : 0;
  };
  v.stopQuake = [](int32_t* waitState, int32_t* vmFlags) { Eff_StartQuake(0, 0, 0, 0, 0, waitState, vmFlags); };
  v.attachToQuake = [](int32_t id) { Eff_AttachToQuake(Spr_FindById(static_cast<uint32_t>(id))); };
  // A sprite leaves the continuous quake before it is deleted, so the quake
  // keeps no step of it. The cursor passes over protected sprites, which
  // stay live.
  v.deleteLayerSprites = [](int32_t layer) {
    uint32_t cursor = 0;
    while (Sprite* s = Spr_FindByLayer(layer, &cursor)) {
      if (g_VmFlags & kVmFlagQuake) Eff_DropFromQuake(s);
      Spr_DeleteIfInScene(s);
    }
  };

  // At the engine start no timeline can exist yet; at the stop both are
  // finished and freed.
  EngineHooks& h = g_EngineHooks;
  h.clearTimelines = [] {
    g_CurrentTimeline = nullptr;
    g_QuakeTimeline = nullptr;
  };
  h.deleteTimelines = [] {
    Eff_DeleteQuakeTimeline();
    Motion_DeleteCurrent();
  };
}

// [SECTION] Transitions
void App_WireTransitions() {
  GfxFrontHooks& f = Gfx_FrontHooks();
  f.initTransitionTiles = [] { Dx_InitTransitionTiles(); };
  f.freeTransitions = Dx_FreeTransitionResources;

  VmServices& v = g_VmServices;
  v.stepTransition = [](uint32_t start, uint32_t now) { return Gfx_StepTransition(start, now) != 0; };
  v.endTransition = Gfx_EndScreenTransition;
  v.stepScreenEffect = [](uint32_t now) { return Gfx_StepScreenEffect(now) != 0; };
  v.endScreenEffect = Gfx_EndScreenEffect;

  // Glyphs a transition retired are released at its end.
  Trans_Services().releaseGlyphs = Font_CommitGlyphs;
}

// [SECTION] Widget referrers
namespace {

// A sprite destroyed by other code is dropped by the widget that holds it: a
// button group removes its button, a message window forgets the sprite.
void DropWidgetSprite(void* holder, Sprite* sprite) {
  if (Ui_IsButtonGroup(holder)) {
    static_cast<CButton*>(holder)->RemoveBySprite(sprite);
    return;
  }
  MsgWin_DropReferrer(holder, sprite);
}

}  // namespace

// [SECTION] Text
void App_WireTextLayers() {
  EngineHooks& e = g_EngineHooks;
  e.txtStartup = [] { Txt_Startup(); };
  e.txtShutdown = Txt_Shutdown;

  // The typewriter reveals step once per drawn frame, in the renderer's pre-work.
  Dx_RenderHooks().txtUpdateReveals = Txt_UpdateReveals;

  VmServices& v = g_VmServices;
  v.txtFinishAllReveals = Txt_FinishAllReveals;
  v.txtAnyRevealRunning = Txt_AnyRevealRunning;

  // The message window's five layers.
  MsgWinServices& m = g_MsgWinServices;
  m.createLayer = Txt_CreateMessageWindowLayer;
  m.removeLayer = Txt_RemoveLayer;
  m.clearLayer = Txt_ClearLayer;
  m.putString = [](TextLayer* layer, const char* text) { return int32_t{Txt_PutString(layer, text)}; };
  m.setLayerVisible = Txt_SetLayerVisible;
  m.setLayerAlpha = Txt_SetLayerAlpha;
  m.setLayerPosition = Txt_SetLayerPosition;
  m.setLayerFont = [](TextLayer* layer, int32_t fontKind) { return Txt_SetLayerFont(layer, fontKind) != 0; };
  m.hideForReveal = Txt_HideForReveal;
  m.revealRunning = [](TextLayer* layer) { return layer != nullptr && layer->reveal.running; };
  m.stepReveal = [](TextLayer* layer) {
    if (layer) Txt_StepReveal(layer, &layer->reveal);
  };
  m.finishReveal = [](TextLayer* layer) {
    if (layer && Txt_IsStarted()) layer->reveal.Finish();
  };
}

void App_WireMessageWindow() {
  // The interpreter's message-window hooks and the mode word.
  VmServices& v = g_VmServices;
  v.getModeWord = [] { return g_ModeWord; };
  v.msgWinExists = MsgWin_Exists;
  v.msgWinUpdateCommands = MsgWin_UpdateCommands;
  v.msgWinQueueCommand = [](int32_t kind, int32_t value) { MsgWin_QueueCommand(kind, value); };
  v.msgWinFinishCommands = MsgWin_FlushCommands;
  v.msgWinShow = MsgWin_Show;
  v.msgWinHideSubBar = [] { MsgWin_SetSubBarVisible(0); };
  v.msgWinEndHideUntilClick = MsgWin_EndHideUntilClick;
  v.msgWinSetBarMask = MsgWin_SetBarMask;
  v.msgWinAutoControl = [](int32_t event) { MsgWin_AutoControl(static_cast<uint32_t>(event)); };
  v.msgWinCreate = [] { MsgWin_Create(); };
  // The engine stop takes the window's button bars with it.
  g_EngineHooks.msgWinDestroy = [] {
    MsgWin_Destroy();
    MsgBar_Destroy();
  };

  // What the window takes of its neighbours: the game time, the backlog
  // (through the interpreter's hook, which the backlog fills), the voice
  // channel, the sprite store and the draw list for its pictures, and the
  // opacity the script sets.
  MsgWinServices& m = g_MsgWinServices;
  m.now = Sys_GetGameTime;
  m.logCommitLastEntry = [] { g_VmServices.logCommitLastEntry(); };
  m.playVoice = Snd_PlayVoice;
  m.stopVoice = Snd_StopVoice;
  m.destroySprite = [](Sprite* sprite) { Spr_Destroy(sprite, true); };
  m.hoverCursorOff = [](Sprite* sprite) {
    if (sprite) DrawList_Remove(sprite);
  };
  m.windowOpacity = [] { return g_MsgWinOpacity; };
  m.style3Opacity = [] { return g_MsgWinOpacity2; };

  // The message windows and the button groups hold sprites as widget
  // referrers; App_WireWidgets sets the same hook.
  Spr_Services().referrerDrop[kSprRefWidget] = DropWidgetSprite;
}

void App_WireMessageWindowPictures() {
  MsgWinServices& m = g_MsgWinServices;
  m.makeSprite = MsgWin_MakeSprite;
  m.copyArt = MsgWin_CopyArt;
  m.startOpening = MsgWin_StartOpening;
  m.stopAnimations = MsgWin_StopAnimations;
  m.restartAnimations = MsgWin_RestartAnimations;
  m.animationRunning = MsgWin_AnimationRunning;
}

void App_WireBacklog() {
  VmServices& v = g_VmServices;
  v.logCommitLastEntry = [] { Log_CommitLastEntry(); };
  v.logScrollUp = [] { return Log_ScrollUp(0) ? 0 : 1; };
  v.logScrollDown = [] { Log_ScrollDown(0); };

  InputServices& in = g_InputServices;
  in.logEntryVoiceNames = [](int32_t item, const char* names[16]) {
    BacklogVoiceList list;
    if (!Log_GetEntryVoiceIds(item, &list)) return int32_t{0};
    for (int32_t i = 0; i < list.count; ++i) names[i] = list.names[i];
    return list.count;
  };
  // A drag or an item of the backlog's scroll bar moves the view to the bar's position.
  in.logLayout = [](int32_t position) {
    CScrollBar* bar = LogView_ScrollBar();
    if (position == -1 && bar && bar->IsShown()) {
      Log_SetScrollPosition(bar->Position());
    } else {
      Log_Layout(position);
    }
  };
  in.logScrollByKey = Log_ScrollByKey;
  in.logScrollByWheel = [](int32_t delta) { return !Log_ScrollByWheel(delta); };
  in.logSelectByButton = Log_SelectByButton;
  in.logSelectedAction = Log_GetSelectedScript;

  // The battle and the built-in programs of the entry buttons.
  LogServices& l = g_LogServices;
  l.battleRunning = Btl_IsRunning;
  l.buttonScript = Vm_BacklogButtonScript;

  // The view's widgets: the scroll bar and the entry buttons.
  l.addEntryButtons = LogView_AddEntryButtons;
  l.moveEntryButtons = LogView_MoveEntryButtons;
  l.removeEntryButtons = LogView_RemoveEntryButtons;
  l.buttonBar = LogView_ButtonBar;
  l.scrollBarChanged = LogView_ScrollBarChanged;

  EngineHooks& h = g_EngineHooks;
  h.logInit = [](int32_t textStyle) {
    Log_Init(textStyle);
    LogView_CreateScrollBar();
  };
  h.logShutdown = [] {
    Log_Shutdown();
    LogView_Destroy();
  };
}

void App_WireBacklogView() {
  // The backlog's own view pieces, the message window's layers it copies,
  // the save switch and the voice table.
  LogServices& l = g_LogServices;
  l.copyMessageLayer = Log_CopyMessageLayer;
  l.saveAllowed = [] { return Sys_TestSwitch(kSwitchSaveAllowed) != 0; };
  l.voiceFileName = Vm_GetFileName;
  l.voiceVolume = [](const char* name) { return Snd_LookupVoiceSettings(name, nullptr); };
  l.setDrawGroupVisible = Log_SetDrawGroupVisible;
  l.showWindowPicture = Log_ShowWindowPicture;
  l.createBlock = Log_CreateTextBlock;
  l.moveBlock = Log_MoveTextBlock;
  l.freeBlock = Log_FreeTextBlock;
  l.createSeparator = Log_CreateSeparator;
  l.placeSeparator = Log_PlaceSeparator;
  l.destroySeparator = Log_DestroySeparator;
}

// [SECTION] Input
namespace {

CButton* Group(int32_t slot) {
  return slot >= 0 && slot < kScriptButtonSlots ? g_ScriptButtons[slot] : nullptr;
}

}  // namespace

void App_WireInput() {
  // The window procedure's input handlers and the controller's start and stop.
  EngineHooks& h = g_EngineHooks;
  h.inpOnMouseMove = [](uintptr_t w, intptr_t l) { Inp_OnMouseMove(w, l); };
  h.inpOnAdvance = [] { Inp_OnAdvance(); };
  h.inpOnKey = [](int32_t key) { Inp_OnKey(key); };
  h.inpOnFunctionKey = [](int32_t key) { return Inp_OnFunctionKey(key) != 0 ? 1 : 0; };
  h.inpOnEscape = [] { return Inp_OnEscape() != 0 ? 1 : 0; };
  h.inpOnLeftButtonDown = [](intptr_t l) { Inp_OnLeftButtonDown(l); };
  h.inpOnLeftButtonUp = [](uintptr_t w, intptr_t l) { Inp_OnLeftButtonUp(w, l); };
  h.inpOnCursorRelease = [] { Inp_OnCursorRelease(); };
  h.inpOnRightButtonDown = [] { Inp_OnRightButtonDown(); };
  h.inpOnRightButtonUp = [] { Inp_OnRightButtonUp(); };
  h.inpOnMiddleButtonUp = [] { Inp_OnMiddleButtonUp(); };
  h.inpOnMouseWheel = [](uintptr_t w, intptr_t l) { Inp_OnMouseWheel(w, l); };
  h.inpOnExtraButtonUp = [](uintptr_t w) { Inp_OnExtraButtonUp(w); };
  h.inpPollSkipKey = Inp_PollSkipKey;
  h.clearModeBits = [](uint32_t bits) { g_ModeWord &= ~bits; };
  h.inpProcessMouseMove = [] { Inp_ProcessMouseMove(); };
  h.inpInitController = [](PlatWindow* window) { Inp_InitController(window); };
  h.inpReleaseController = Inp_FreeController;
  g_VmServices.pollController = Inp_PollController;
}

void App_WireInputReceivers() {
  InputServices& in = g_InputServices;
  in.cursorOnPress = [](int32_t level) {
    if (g_MouseCursor) g_MouseCursor->OnPress(level);
  };
  in.cursorOnRelease = [] { return g_MouseCursor ? g_MouseCursor->OnRelease() : true; };
  in.cursorOnMove = [](int32_t x, int32_t y) {
    if (g_MouseCursor) g_MouseCursor->OnMove(x, y);
  };
  in.cursorMoveTo = [](int32_t x, int32_t y) {
    if (g_MouseCursor) g_MouseCursor->MoveTo(x, y);
  };
  in.cursorExists = [] { return g_MouseCursor != nullptr; };
  in.unmapPoint = [](intptr_t lparam, int32_t* x, int32_t* y) {
    Gfx_UnmapPoint(static_cast<uint32_t>(lparam), x, y);
  };
  in.menuCollapseIfUnhovered = Menu_CollapseIfUnhovered;
  in.hitOnMouseMove = Hit_OnMouseMove;
  in.uiPopEvent = Ui_PopEvent;
  in.dispatchKey = Inp_DispatchKey;
  in.chooseFocused = Inp_ChooseFocused;
  in.choiceExists = [] { return g_ChoiceList != nullptr; };
  in.choiceIsOpen = [] { return g_ChoiceList && g_ChoiceList->IsOpen(); };
  in.choiceDelete = [] {
    delete g_ChoiceList;
    g_ChoiceList = nullptr;
  };
  in.buttonExists = [](int32_t slot) { return Group(slot) != nullptr; };
  in.buttonIsActive = [](int32_t slot) { return Group(slot) && Group(slot)->IsActive(); };
  in.buttonInputLevel = [](int32_t slot) { return Group(slot) ? Group(slot)->InputLevel() : -2; };
  in.buttonAfterClick = [](int32_t slot) { return Group(slot) ? Group(slot)->AfterClickAction() : 1; };
  in.buttonSuspend = [](int32_t slot) {
    if (Group(slot)) Group(slot)->Suspend();
  };
  in.buttonHide = [](int32_t slot) {
    if (Group(slot)) Group(slot)->Hide();
  };
  in.buttonDelete = [](int32_t slot) {
    if (!Group(slot)) return;
    delete g_ScriptButtons[slot];
    g_ScriptButtons[slot] = nullptr;
  };
  in.pauseHideIfShown = Pause_HideIfShown;
  in.pauseHide = Pause_Hide;
  in.pauseShow = Pause_Show;
  in.optOpen = Opt_Open;
  in.optCancel = Opt_Cancel;
  in.optOnFooterButton = Opt_OnFooterButton;
  in.optOnPageButton = Opt_OnPageButton;
  // The screen's scroll bar takes the turn as a wheel message carries it.
  in.optScrollBy = [](int32_t delta) { Opt_ScrollBy(static_cast<uintptr_t>(static_cast<uint16_t>(delta)) << 16); };
  in.optScroll = [](int32_t position) { Opt_Scroll(position); };
  in.optOnSlider = [](int32_t page, int32_t slider, int32_t value) { Opt_OnSlider(page, slider, value); };
  in.optOnScrollBar = [](int32_t) { Opt_OnScrollBar(); };
  in.optOnSliderMoved = [](int32_t page, int32_t slider) { Opt_OnSliderMoved(page, slider); };
  in.saveScreenOpen = Ui_OpenSaveScreen;
  in.saveScreenClose = Ui_CloseSaveScreen;
  in.saveScreenKey = Ui_SaveScreenKey;
  in.saveScreenCancel = Ui_SaveScreenCancel;
  in.saveScreenBack = [] { return Ui_SaveScreenBack() != 0; };
  in.saveScreenScroll = Ui_SaveScreenScroll;
  in.saveScreenCommand = Ui_SaveScreenCommand;
  in.saveScreenClick = Ui_SaveScreenClick;
  in.dlgSetAnswer = Dlg_SetAnswer;
  in.dlgClose = Dlg_Close;
  in.dlgLevel = Dlg_GetLevel;
  in.dlgOnKey = Dlg_OnKey;
  in.statusViewClose = Btl_CloseStatusView;
  in.selectCancel = [](int32_t w) {
    switch (w) {
      case kWaitStageSelect: return Btl_StageSelectCancel();
      case kWaitPartySelect: return Btl_PartySelectCancel();
      case kWaitVersusSelect: return Btl_VsSelectCancel();
      case kWaitVersusSettings: return Btl_VsSettingCancel();
      default: return false;
    }
  };
  in.selectKey = [](int32_t w, int32_t key) {
    if (w == kWaitStageSelect) return Btl_StageSelectKey(key);
    if (w == kWaitPartySelect) return Btl_PartySelectKey(key);
    return false;
  };
  in.btlIsRunning = Btl_IsRunning;
  in.btlOnKey = Btl_OnKey;
  in.btlOnMousePress = Btl_OnMousePress;
  in.btlOnMouseMove = Btl_OnMouseMove;
  in.btlOnMouseRelease = Btl_OnMouseRelease;
  in.btlRequestSkip = Btl_RequestSkip;
  // The advance click is the interpreter's advance request.
  in.postAdvanceClick = [] { g_VmServices.postAutoClick(); };
  in.isSkipKeyDown = [] { return g_WindowActive != 0 && PlatInput_IsKeyDown(kVkControl); };
}

// [SECTION] Backlog level
void App_WireBacklogLevel() {
  VmServices& v = g_VmServices;
  v.builtinProgram = [](int32_t which, uint32_t call, uint32_t jump) -> const uint32_t* {
    switch (which) {
      case kBuiltinBackToStart: return Vm_PrepareBackToStart(static_cast<int32_t>(call), static_cast<int32_t>(jump));
      case kBuiltinQuit: return Vm_PrepareQuit(static_cast<int32_t>(call));
      case kBuiltinAskAndClear: return Vm_PrepareAskAndClear(static_cast<int32_t>(call), static_cast<int32_t>(jump));
      default: return nullptr;
    }
  };
  v.leaveBacklogLevel = Vm_LeaveBacklogLevel;
  v.restoreAfterLoad = Sav_RestoreAfterLoad;

  InputServices& in = g_InputServices;
  in.enterBacklogLevel = Vm_EnterBacklogLevel;
  in.leaveBacklogLevel = Vm_LeaveBacklogLevel;
  in.runSystemCommand = Vm_RunSystemCommand;

  g_EngineHooks.leaveBacklogLevel = Vm_LeaveBacklogLevel;
}

// [SECTION] Effects
void App_WireEffects() {
  DxRenderHooks& r = Dx_RenderHooks();
  r.snowUpdate = EffSnow_Update;
  r.rainUpdate = EffRain_Update;
  r.fallUpdate = EffFall_Update;
  r.ptcUpdate = Ptc_Update;
  r.snowDrawBack = EffSnow_DrawBack;
  r.rainDrawBack = EffRain_DrawBack;
  r.fallDrawBack = EffFall_DrawBack;
  r.ptcDraw = Ptc_Draw;
  r.frameOverlayDraw = FrameOverlay_Draw;
  r.particlesStep = Eff_StepParticles;
  r.particlesDraw = Eff_DrawParticles;
  r.snowDrawFront = EffSnow_DrawFront;
  r.rainDrawFront = EffRain_DrawFront;
  r.fallDrawFront = EffFall_DrawFront;

  GfxFrontHooks& f = Gfx_FrontHooks();
  f.freeParticles3d = Ptc_FreeAll;
  f.loadFrameOverlay = [] { FrameOverlay_Load(0, 0, 0, 0); };
  f.releaseFrameOverlay = FrameOverlay_Release;
  f.stopParticles3d = Ptc_StopAll;
  f.snapshotFrameOverlay = FrameOverlay_Snapshot;
  f.resetParticleOverlay = Eff_ResetParticles;
  f.stopParticleOverlay = Eff_StopParticles;

  g_VmServices.frameOverlayUpdate = FrameOverlay_Update;
  // The engine stop and a load's restore end the particle overlay with the weather.
  g_EngineHooks.stopWeather = [] {
    Eff_StopWeather();
    Eff_StopParticles();
  };

  MotionServices& m = Motion_Services();
  m.findNode = Ptc_NodeHandle;
  m.nodeMove = Ptc_HandleMove;
  m.nodeRotate = Ptc_HandleRotate;
  m.nodeValue = Ptc_HandleIntensity;

  // A loaded game's weather comes back from the records it carried.
  g_ResumeServices.restorePersistentEffects = [] {
    return Eff_RestorePersistentEffects(-1, 0, (g_OptionWord & kOptScreenEffects) != 0);
  };
}

// [SECTION] Sound
void App_WireSound() {
  // The mute mask (an inactive window) silences the movies too.
  Snd_Hooks().movSetMuted = Mov_SetMuted;
}

// [SECTION] Movies
void App_WireMovies() {
  EngineHooks& h = g_EngineHooks;
  h.movLoadLibrary = [] { Mov_LoadLibrary(); };
  h.movFreeAndUnload = [] {
    Mov_FreeScreenMovies();
    Mov_FreeLibrary();
  };
  h.movPauseAll = [](int32_t on) { Mov_PauseAll(on != 0); };
  // A repaint while the full-screen movie plays shows a movie frame.
  h.drawMovieFrame = [] {
    Dx_BeginScene();
    Mov_DrawScreenMovie();
    Dx_EndScene(true);
    Gfx_PresentFrame(g_MainWindow);
  };
  // Wait 13: one movie frame each pass; the wait ends with the movies.
  g_VmServices.drawScreenMovies = [] {
    Dx_BeginScene();
    Mov_DrawScreenMovie();
    Dx_EndSceneNoOverlays();
    if (!Mov_ScreenMoviesDone()) return false;
    Mov_FreeScreenMovies();
    return true;
  };
  g_InputServices.freeScreenMovies = Mov_FreeScreenMovies;

  Spr_FactoryMovieHook() = [](const char* file, bool loop, int32_t* w, int32_t* hgt, int32_t* texW, int32_t* texH) {
    return Mov_OpenAsTexture(file, w, hgt, nullptr, texW, texH, loop);
  };
  Spr_Services().movieDestroy = Mov_Destroy;
  Dx_RenderHooks().movieTexture = [](MovieObject* m) { return m->UpdateFrame(); };
  GfxDeviceHooks& d = Gfx_DeviceHooks();
  d.movieDeviceLost = Mov_OnDeviceLost;
  d.movieDeviceRestored = Mov_OnDeviceRestored;
}

// [SECTION] Save screens
void App_WireSaveScreens() {
  // The grid screen asks through the confirm dialog (a dialog that is not
  // there answers 3, and the screen then asks nothing).
  SavDialogHooks& d = Sav_DialogHooks();
  d.ask = Dlg_Ask;
  // Or3: a question closed under the screen reads as "no dialog", never as
  // pending for ever.
  d.answer = Dlg_GetAnswerOr3;
  d.close = Dlg_Close;
  // The message window's quick save and quick load buttons and the script's
  // quick-save instructions.
  SystemCommandServices& c = g_SystemCommandServices;
  c.quickSave = Ui_QuickSave;
  c.requestQuickLoad = Ui_RequestCloseSaveScreen;
  c.quickSaveRing9 = Ui_QuickSaveRing9;
  // The notice after a quick load.
  g_VmServices.showDefAtLayer = [](const char* def, int32_t layer) {
    Spr_AddFromDefAtLayer(def, 0, layer, 0, nullptr);
  };
}

// [SECTION] Save data
void App_WireSaveData() {
  // The engine start makes the call stack the saves carry; the engine stop
  // writes the system data.
  EngineHooks& e = g_EngineHooks;
  e.vmInitCallStack = Vm_InitCallStack;
  e.writeSystemData = [] { return Sav_WriteSystemData(); };

  SaveSnapshotHooks& h = Sav_SnapshotHooks();
  h.deleteTimelines = [] {
    g_VmServices.timelineDelete();
    int32_t wait = g_WaitState;
    g_VmServices.stopQuake(&wait, &g_VmFlags);
  };
  h.deleteScriptWidgets = [] {
    g_VmServices.deleteButtonsFromLevel(0);
    g_VmServices.deleteButtonGroup0AndChoiceList();
  };
  h.stopEffects = [] { g_EngineHooks.stopWeather(); };
  h.flagWord = [] { return g_MsgScriptSettings.flagWord; };
  h.setFlagWord = [](int32_t word) { g_MsgScriptSettings.flagWord = word; };
  // Only the fifth pair, the global font, is set by the script instructions.
  h.scriptFonts = [](int32_t pairs[10]) {
    for (int i = 0; i < 8; ++i) pairs[i] = 0;
    pairs[8] = g_ScriptGlobalFontKind;
    pairs[9] = g_ScriptGlobalFontSize;
  };
  h.setScriptFonts = [](const int32_t pairs[10]) {
    g_ScriptGlobalFontKind = pairs[8];
    g_ScriptGlobalFontSize = pairs[9];
    if (pairs[8] == 0) {
      Font_SelectGlobal(1, 28);
    } else {
      Font_SelectGlobal(pairs[8], pairs[9]);
    }
  };

  ResumeServices& r = g_ResumeServices;
  r.slotExists = [](int32_t slot) { return Sav_SlotExists(slot) != 0; };
  r.loadSave = Sav_LoadSave;
  r.currentMessageId = [] { return g_SnapshotMessageId; };
  r.savedBgm = [] { return g_SavedBgm; };
  // Row 0 of the saved effects holds their names, row 1 the ids the sound
  // instructions gave them.
  r.savedSeChannel = [](int32_t i, int32_t* name, int32_t* id) {
    const bool inRange = i >= 0 && i < kSaveSeChannels;
    *name = inRange ? g_SavedSeChannels[0][i] : 0;
    *id = inRange ? g_SavedSeChannels[1][i] : -1;
  };
  // Each backlog line keeps a copy of the snapshot for the jump back.
  g_LogServices.copySnapshot = Sav_CopyExtraBlob;
}

// [SECTION] Image buffers
namespace {

// A font and the context it is selected into, for one text of the worker.
struct ImgFont {
  TextFont* font = nullptr;
  FontContext* context = nullptr;
};

void* ImgCreateFont(int32_t fontKind, int32_t size) {
  auto* f = new (std::nothrow) ImgFont;
  if (!f) return nullptr;
  f->context = Font_CreateContext();
  f->font = Font_Create(fontKind, size);
  if (f->context && f->font) Font_SelectFont(f->context, f->font);
  return f;
}

void ImgDeleteFont(void* p) {
  auto* f = static_cast<ImgFont*>(p);
  if (!f) return;
  if (f->context) Font_DeleteContext(f->context);
  if (f->font) Font_Delete(f->font);
  delete f;
}

// The prerendered glyph when the font data has it (its picture cut or padded
// to the size asked for), else the outline font's.
bool ImgGlyph(void* p, int32_t fontKind, int32_t size, uint16_t code, bool doubleWidth, uint8_t* out,
              int32_t width) {
  std::memset(out, 0, size_t(width) * size_t(size));
  if (Font_HasPrerenderedFont(fontKind, code)) {
    int fileSize = size, bytes = 0, single = 0;
    const uint8_t* bitmap = Font_FindPrerenderedGlyph(fontKind, code, &fileSize, &bytes, &single);
    if (!bitmap || fileSize < 1) return false;
    const int fw = doubleWidth ? fileSize : single;
    if (fw < 1 || int64_t(fw) * fileSize > bytes) return false;
    for (int r = 0; r < std::min(size, fileSize); ++r)
      std::memcpy(out + size_t(r) * width, bitmap + size_t(r) * fw, size_t(std::min(width, fw)));
    return true;
  }
  auto* f = static_cast<ImgFont*>(p);
  FontContext* context = f && f->context && f->font ? f->context : nullptr;
  if (!context) return false;
  Font_RenderGlyph(doubleWidth, size, width, code, out, context);
  return true;
}

}  // namespace

void App_WireImageBuffers() {
  GfxFrontHooks& f = Gfx_FrontHooks();
  f.startImageWorker = [] { Img_StartWorker(); };
  f.initImageBuffers = Img_Init;
  f.freeImageBuffers = Img_FreeAll;
  f.stopImageWorker = Img_StopWorker;

  ImgTextHooks& t = Img_TextHooks();
  t.createFont = ImgCreateFont;
  t.deleteFont = ImgDeleteFont;
  t.glyph = ImgGlyph;

  ImgThumbHooks& th = Img_ThumbHooks();
  th.pagePath = [](int32_t number, char* out, int32_t capacity) {
    const std::string name = Sav_ThumbFileName(number);
    std::string real;
    if (name.empty() || !SavFs_Path(name.c_str(), true, &real) || real.size() + 1 > size_t(capacity)) return false;
    std::memcpy(out, real.c_str(), real.size() + 1);
    return true;
  };
  th.canvasSize = [](int32_t* w, int32_t* h) {
    // The script's size when it set one, else the page files' 128 x 76.
    *w = g_ThumbnailSize[0] > 0 ? g_ThumbnailSize[0] : 128;
    *h = g_ThumbnailSize[1] > 0 ? g_ThumbnailSize[1] : 76;
  };
}

// [SECTION] Plug-ins
void App_WirePlugins() {
  EffPluginHooks& h = Eff_PluginHooks();
  h.renderFrame = [](bool current) { Dx_RenderFrame(false, current, false); };
  h.beginFrame = Dx_BeginScene;
  h.endFrame = Trans_FinishFrame;
  h.showFrameBlock = Dx_ShowFrameBlock;
  h.varBank = [](int32_t n) -> int32_t* { return n == 1 ? g_VarBank1 : n == 2 ? g_VarBank2 : nullptr; };

  TransPluginHost& t = Trans_PluginHost();
  t.start = [](int32_t slot, int32_t durationMs, int32_t flags) -> uint32_t {
    const uint32_t start = Eff_StartPlugin(slot, durationMs, flags);
    if (start) {
      g_TransitionType = kTransTypePlugin;
      g_TransitionDuration = durationMs;
    }
    return start;
  };
  t.drawFrame = Eff_DrawPluginFrame;
  t.end = Eff_EndPlugin;
  t.releaseTextures = Eff_ReleasePluginTextures;
  t.restore = Eff_RestorePlugin;
  t.unloadAll = Eff_UnloadAllPlugins;

  // Every "module" name registers into slot 0, each first emptying it: the
  // slot ends up with the last name that registered.
  g_EngineHooks.effRegisterPlugin = [](int32_t, const char* name) { Eff_RegisterPlugin(0, name); };
}

// [SECTION] Screens
void App_WireScreens() {
  // The line moves and is drawn once per drawn frame, after the draw list's
  // own entries, while its draw group is on.
  DrawList_Hooks().pauseStep = [] { Pause_Step(); };
  // The option screen's buttons show its hover label.
  ButtonServices& b = Ui_ButtonServices();
  b.optionHoverSprite = [](int32_t groupId, int32_t index) {
    return g_OptionScreen ? g_OptionScreen->OnHover(groupId, index) : nullptr;
  };
  b.optionHoverOff = [] {
    if (g_OptionScreen) g_OptionScreen->HoverOff();
  };
}

// [SECTION] Widgets
namespace {

// The click kinds the input routing acts on, from the hit regions' answers:
// a choice line (1), a button (2), a slider's item (6, a value changed), a
// popup value (7, called like a routed key's value), a click taken without a
// value (8); nothing focused or the wipe's region (0, 255) go on to the jump
// handler and the wait.
int32_t ChooseFocusedForInput(int32_t* owner, int32_t* item, int32_t* value) {
  int32_t out[3] = {};
  const int32_t r = Hit_ChooseFocused(out);
  *owner = out[0];
  *item = out[1];
  *value = out[2];
  switch (r) {
    case kHitChoseChoice: return 1;
    case kHitChoseButton: return 2;
    case kHitChoseSlider: return 6;
    case kHitChoseMenu: return 7;
    case kHitChoseOther: return 8;
    default: return r;
  }
}

void UpdateCursor() {
  if (g_MouseCursor) g_MouseCursor->Update();
}

void DrawCursor() {
  if (g_MouseCursor) g_MouseCursor->Draw();
}

}  // namespace

void App_WireWidgets() {
  InputServices& in = g_InputServices;
  in.cursorBeginDrag = [] {
    if (g_MouseCursor) g_MouseCursor->BeginDragState();
  };
  in.cursorEndDrag = [] {
    if (g_MouseCursor) g_MouseCursor->EndDragState();
  };
  in.cursorReleaseEndedDrag = [] { return g_MouseCursor && g_MouseCursor->LastReleaseEndedDrag(); };
  in.hitPressScrollTrack = [](int32_t x, int32_t y, int32_t level, int32_t* sourceId) {
    int32_t out[3] = {};
    const int32_t r = Hit_PressScrollTrack(x, y, level, out);
    if (sourceId) *sourceId = out[0];
    return r;
  };
  in.hitChooseFocused = ChooseFocusedForInput;
  in.choiceOpen = [] {
    if (g_ChoiceList) g_ChoiceList->Open();
  };
  in.choiceClose = [] {
    if (g_ChoiceList) g_ChoiceList->Close();
  };
  in.choiceOnKey = [](int32_t key, int32_t) { return g_ChoiceList ? g_ChoiceList->OnKey(key) : int32_t{-1}; };
  in.buttonEnable = [](int32_t slot, int32_t afterClick) {
    if (CButton* b = Group(slot)) b->Show(afterClick);
  };
  in.buttonOnKey = [](int32_t slot, int32_t key, bool* animates) {
    CButton* b = Group(slot);
    if (!b) {
      if (animates) *animates = false;
      return int32_t{-1};
    }
    return b->OnKey(key, animates);
  };
  in.buttonGetCentre = [](CButton* group, int32_t index, int32_t* x, int32_t* y) {
    return group && group->GetButtonCentre(index, x, y);
  };
  in.scrollBarApply = [](int32_t slot) {
    if (slot >= 0 && slot < kScriptScrollBarSlots && g_ScriptScrollBars[slot]) g_ScriptScrollBars[slot]->ApplyValue();
  };

  // The confirm dialog speaks the system voice of its question and brings
  // the pointer to its "yes" button.
  DlgServices& dlg = Dlg_Services();
  dlg.playSystemVoice = [](int32_t event) { Snd_PlaySystemVoice(event); };
  dlg.moveCursorToButton = Inp_MoveCursorToButton;

  // The end of a widget's animation reports its state back, to a widget
  // that still exists.
  AnmServices& a = Anm_Services();
  a.buttonSetState = [](void* w, int32_t index, int32_t state) {
    if (Ui_IsButtonGroup(w)) static_cast<CButton*>(w)->SetButtonState(index, state, false);
  };
  a.scrollBarSetHoverReset = [](void* w) {
    if (Ui_IsScrollBar(w)) static_cast<CScrollBar*>(w)->SetChanged();
  };
  a.scrollBarSetItemState = [](void* w, int32_t index, int32_t state) {
    if (Ui_IsScrollBar(w)) static_cast<CScrollBar*>(w)->SetItemState(index, state, false);
  };
  // A button's sprite destroyed by other code drops its button (the same
  // hook as App_WireMessageWindow's, so the order of the two does not matter).
  Spr_Services().referrerDrop[kSprRefWidget] = DropWidgetSprite;

  // The widgets' per-frame work and drawing, around the scene.
  DxRenderHooks& r = Dx_RenderHooks();
  r.menuStepAll = Menu_StepAll;
  r.menuDrawAll = Menu_DrawAll;
  r.cursorUpdate = UpdateCursor;
  r.cursorDraw = DrawCursor;

  // A running wipe's region (owner kind 10): one rectangle over the game
  // area that answers outside it, so the widgets behind the band above the
  // picture keep still; freed at the transition's end with the glyphs it
  // retired, and the cursor moves on while the transition holds the frame.
  TransServices& t = Trans_Services();
  t.createHitRegion = [](int32_t priority, int32_t level) -> void* {
    CHitRegion* region = Hit_Create(priority, level);
    if (!region) return nullptr;
    region->SetOwnerKey(kTransHitOwnerKind, kTransHitOwner);
    if (!region->SetShape(kHitShapeOutside, nullptr) ||
        !region->SetRect(HitRect{0, 0, kScreenWidth, kScreenHeight}, 0)) {
      Hit_Delete(region);
      return nullptr;
    }
    region->SetDisabled(true);
    return region;
  };
  t.enableHitRegion = [](void* region) {
    // The region may have gone with its owner key already (a load between).
    for (CHitRegion* r = Hit_First(); r; r = Hit_Next(r))
      if (r == region) r->SetDisabled(false);
  };
  t.freeHitRegions = [](uintptr_t owner) { Hit_FreeByOwner(owner, -1); };
  t.cursorUpdate = UpdateCursor;

  // The message window's two button bars.
  MsgWinServices& m = g_MsgWinServices;
  m.barEnable = MsgBar_Enable;
  m.buttonShow = MsgBar_ShowButton;
  m.buttonCheck = MsgBar_CheckButton;
  m.buttonSetState = MsgBar_SetButtonState;

  // The full-screen display states keep the pointer on the drawn area.
  Gfx_DeviceHooks().clipCursor = [](const int32_t* rect) {
    if (!rect) {
      PlatWin_ClipCursor(g_MainWindow, nullptr);
      return;
    }
    const PlatRect clip{rect[0], rect[1], rect[2], rect[3]};
    PlatWin_ClipCursor(g_MainWindow, &clip);
  };
}
