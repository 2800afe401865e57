#pragma once
// The message window: the current line's speaker name and text with its
// voice, the window pictures, two bars of system buttons, the wait icon and
// the hover cursor, driven by a queue of display commands that the frame
// driver steps while wait state 1 holds.
//
// One instance (g_MessageWindow), made by MsgWin_Create at engine start after
// the script machine is reset. Every free function does nothing and returns
// 0 / false while it does not exist.
//
// What the window needs of the text layers, the backlog, sound, sprites and
// the button groups goes through g_MsgWinServices (text/msgwin_services.h),
// so the window's logic runs (and is tested) without fonts or a device.
//
// Main thread only.
#include <cstdint>

struct TextLayer;
struct Sprite;

// --- mode word -------------------------------------------------------------------------
// Bits 0..7 skip reasons (bit 2 the Ctrl key, kept by the input code), bit 11
// auto mode. The frame driver and the window treat any of bits 0..3 as
// skipping.
extern uint32_t g_ModeWord;
inline constexpr uint32_t kModeSkipBits = 0x0F;
inline constexpr uint32_t kModeCtrlKey = 0x04;
inline constexpr uint32_t kModeSkipReasons = 0xFF;
inline constexpr uint32_t kModeSkipUserBits = 0xC3;  // a skip mode other than the Ctrl key
inline constexpr uint32_t kModeAutoBit = 0x800;

// --- limits and kinds ------------------------------------------------------------------
inline constexpr int32_t kMsgQueueEntries = 8;
inline constexpr int32_t kMsgVoiceIdsMax = 16;
inline constexpr int32_t kMsgTextSlots = 4;       // message slots 0..3
inline constexpr int32_t kMsgNameSlot = 4;        // the name layer
inline constexpr int32_t kMsgLayerCount = 5;      // layer ids 0..4 belong to the window
inline constexpr int32_t kMsgStyles = 4;          // 0..2 art styles, 3 the single picture
inline constexpr int32_t kMsgArtRows = 4;
inline constexpr int32_t kMsgArtIndices = 6;
inline constexpr int32_t kMsgTextStyles = 3;
inline constexpr int32_t kMsgWaitIcons = 6;       // per set (normal, auto)

enum MsgCommandKind : int32_t {
  kMsgCmdNone = 0,
  kMsgCmdFadeIn = 1,
  kMsgCmdFadeOut = 2,
  kMsgCmdWaitReveal = 3,
  kMsgCmdPageWait = 4,
  kMsgCmdPlayVoice = 5,
  kMsgCmdFinishReveal = 6,
  kMsgCmdCommitLog = 7,
  kMsgCmdHide = 8,
  kMsgCmdWaitClick = 9,
};

// Visibility mask bits: a part shows while all four are set.
inline constexpr uint32_t kMsgMaskScript = 0x1;
inline constexpr uint32_t kMsgMaskSystem = 0x2;
inline constexpr uint32_t kMsgMaskRightClick = 0x4;
inline constexpr uint32_t kMsgMaskBacklog = 0x8;
inline constexpr uint32_t kMsgMaskComplete = 0xF;
inline constexpr uint32_t kMsgMaskInitial = 0xE;

// System commands carried by the bar buttons (0xFF030001 + button).
inline constexpr uint32_t kMsgSysCommandBase = 0xFF030001u;
inline constexpr int32_t kMsgMainBarId = 0x10030000;
inline constexpr int32_t kMsgSubBarId = 0x10040000;
inline constexpr int32_t kMsgMainButtons = 5;  // 0..4
inline constexpr int32_t kMsgSubButtonFirst = 5;  // 5..9
inline constexpr int32_t kMsgButtonAuto = 2;
inline constexpr int32_t kMsgButtonSkip = 3;

// Skip events (MsgWin_SkipControl) and auto events (MsgWin_AutoControl).
enum MsgSkipEvent : int32_t {
  kMsgSkipStop = 1,
  kMsgSkipToggle = 2,
  kMsgSkipUnread = 3,
  kMsgSkipRead = 4,
  kMsgSkipPageEnd = 5,
};
inline constexpr uint32_t kMsgAutoClear = 0;
inline constexpr uint32_t kMsgAutoLeave = 5;
inline constexpr uint32_t kMsgAutoEnter = 6;
inline constexpr uint32_t kMsgAutoButton = 0xFFFF0101u;

struct MsgCommand {
  int32_t kind;
  int32_t value;       // fades: the duration in ms
  uint32_t start;      // game time, ms
  uint32_t end;
  bool started;        // its start step has run (a command pushed in front of it does not restart it)
};

// The three words a save keeps.
struct MsgWinStyle {
  int32_t style;
  int32_t row;
  int32_t index;
};

// Text layer layout of one slot (style 0 positions).
struct MsgWinLayerLayout {
  int32_t id, x, y, width, height, pitch, linePitch, size, rubySize, rubyOffset;  // ruby 0: off
};
extern const MsgWinLayerLayout kMsgWinLayerLayouts[kMsgLayerCount];
// Font kinds of the five slots per text style.
extern const int32_t kMsgWinTextStyleFonts[kMsgTextStyles][kMsgLayerCount];

// The visible parts. Sprite pointers are null while the sprite factories are
// not there (the masks and their logic still run).
class CMessageWindow {
 public:
  CMessageWindow();
  ~CMessageWindow();
  CMessageWindow(const CMessageWindow&) = delete;
  CMessageWindow& operator=(const CMessageWindow&) = delete;

  bool CreateTextLayer(int32_t slot);
  void Release();

  // Style.
  void SetStyle(int32_t style, int32_t row, int32_t index, bool opening);

  // Text and voice.
  void ClearText();
  bool SetText(const char* name, const char* text, int32_t slot, int32_t voiceId);
  bool AppendText(const char* name, const char* text, int32_t voiceId);
  void PlayVoice();

  // Masks.
  void SetWindowMask(uint32_t bits, bool on);
  void SetMainBarMask(uint32_t bits, bool on);
  void SetSubBarMask(uint32_t bits, bool on);
  void SetWaitIconMask(uint32_t bits, bool on);
  bool IsShown() const { return window_mask_ == kMsgMaskComplete; }

  // Queue.
  int32_t QueueCommand(int32_t kind, int32_t value);
  int32_t AppendCommand(int32_t kind, int32_t value) { return QueueCommand(kind, value); }
  void PushCommandFront(int32_t kind, int32_t value);
  void StartCommand();
  void FinishCommand();
  void PopCommand();
  void FlushCommands();
  bool UpdateCommands();
  void HideUntilClick(int32_t state);
  bool IsHiddenUntilClick() const { return queue_[0].kind == kMsgCmdWaitClick; }
  int32_t EndHideUntilClick();

  // Modes.
  void StartSkip();
  void StopSkip();
  void EnterAuto();
  void LeaveAuto();
  void ReselectWaitIcon();

  // Bars and the hover cursor.
  void RefreshMainBar();
  void RefreshSubBar();
  Sprite* MoveHoverCursor(int32_t button);
  // The hover caption sprite (null when it could not be made or is gone).
  Sprite* HoverCursor() const { return hover_; }
  void SetOpacity(int32_t which, int32_t alpha);
  Sprite* ImageA() const { return image_a_; }
  Sprite* ImageB() const { return image_b_; }
  // The sprite store is destroying one of the window's pictures (a script
  // deleted every sprite): the window forgets it and never touches it again.
  void ForgetSprite(const Sprite* sprite);

  // --- read-outs (frame driver, input, tests) --------------------------------------
  const MsgCommand& Command(int32_t i) const { return queue_[i]; }
  int32_t QueuedCount() const;
  uint32_t WindowMask() const { return window_mask_; }
  uint32_t MainBarMask() const { return main_bar_mask_; }
  uint32_t SubBarMask() const { return sub_bar_mask_; }
  uint32_t WaitIconMask() const { return wait_icon_mask_; }
  MsgWinStyle Style() const { return MsgWinStyle{style_, row_, index_}; }
  TextLayer* NameLayer() const { return name_layer_; }
  TextLayer* TextLayerCurrent() const { return text_layer_; }
  int32_t TextSlot() const { return text_slot_; }
  TextLayer* Layer(int32_t slot) const { return layers_[slot]; }
  int32_t VoiceCount() const { return voice_count_; }
  int32_t VoiceId(int32_t i) const { return voice_ids_[i]; }
  uint32_t VoiceLength() const { return voice_length_; }
  uint32_t CharacterCount() const { return characters_; }
  uint32_t PageStart() const { return page_start_; }
  // -1 none, else set * 6 + icon (set 0 normal, 1 auto).
  int32_t CurrentWaitIcon() const { return current_icon_; }
  bool MainBarEnabled() const { return main_bar_enabled_; }
  bool SubBarEnabled() const { return sub_bar_enabled_; }
  bool ButtonChecked(int32_t button) const { return (checked_ >> button) & 1u; }
  bool ButtonShown(int32_t button) const { return (shown_buttons_ >> button) & 1u; }
  int32_t ButtonX(int32_t button) const { return button_x_[button]; }
  int32_t HideState() const { return hide_state_; }

 private:
  // Shows the layer as the window is shown and puts the string on it afresh;
  // the characters put.
  int32_t PutFresh(TextLayer* layer, const char* text);
  void ApplyMask(uint32_t* mask, uint32_t bits, bool on, void (CMessageWindow::*show)(bool));
  void ShowWindowParts(bool on);
  void ShowMainBar(bool on);
  void ShowSubBar(bool on);
  void ShowWaitIcon(bool on);
  void TakeOutWaitIcon();
  // Registers the window as a referrer of a picture it made (null is fine).
  void Hold(Sprite* sprite);
  void SetAllAlpha(int32_t alpha);
  void MoveLayers();
  void CheckButton(int32_t button, bool on);
  // One command's steps. Start returns true when the command is finished.
  bool RunStart(MsgCommand& c);
  void RunFinish(const MsgCommand& c);
  bool RunFrame(MsgCommand& c);

  MsgCommand queue_[kMsgQueueEntries] = {};
  int32_t voice_count_ = 0;
  int32_t voice_ids_[kMsgVoiceIdsMax] = {};
  Sprite* image_a_ = nullptr;
  Sprite* image_b_ = nullptr;
  Sprite* image_style3_ = nullptr;
  Sprite* icons_[2][kMsgWaitIcons] = {};
  Sprite* hover_ = nullptr;
  TextLayer* layers_[kMsgLayerCount] = {};
  TextLayer* name_layer_ = nullptr;
  TextLayer* text_layer_ = nullptr;
  int32_t text_slot_ = -1;
  int32_t current_icon_ = -1;
  int32_t style_ = -1, row_ = -1, index_ = -1;
  uint32_t window_mask_ = kMsgMaskInitial;
  uint32_t main_bar_mask_ = kMsgMaskInitial;
  uint32_t sub_bar_mask_ = kMsgMaskInitial;
  uint32_t wait_icon_mask_ = kMsgMaskInitial;
  uint32_t page_start_ = 0;
  uint32_t voice_length_ = 0;
  uint32_t characters_ = 0;
  int32_t hide_state_ = 0;
  bool main_bar_enabled_ = false;
  bool sub_bar_enabled_ = false;
  uint32_t checked_ = 0;        // bit per button 0..9
  uint32_t shown_buttons_ = 0;  // bit per button 0..9
  int32_t button_x_[10] = {};
  int32_t draining_ = 0;        // guards FlushCommands against a command that refills the queue
};

extern CMessageWindow* g_MessageWindow;

// --- creation and style ----------------------------------------------------------------
bool MsgWin_Create();
void MsgWin_Destroy();
bool MsgWin_Exists();
MsgWinStyle MsgWin_GetStyle();
void MsgWin_Restore(const MsgWinStyle& style);
bool MsgWin_SetTextStyle(int32_t textStyle);
void MsgWin_SetOpacity(int32_t which, int32_t alpha);

// Style save block: three int32 (style, row, index), little-endian. Save with
// a null buffer to learn the size (0 when the capacity is too small). Load
// returns the bytes consumed (0 for a short block, nothing changed) and puts
// the checked words into *out: a style outside 0..3, a row outside 0..3 or an
// index outside 0..5 takes its default (0).
inline constexpr uint32_t kMsgWinStyleBlockBytes = 12;
uint32_t MsgWin_SaveStyle(uint8_t* buffer, uint32_t capacity);
uint32_t MsgWin_LoadStyle(const uint8_t* buffer, uint32_t size, MsgWinStyle* out);
// The check alone: true when every field was in range.
bool MsgWin_CheckStyle(MsgWinStyle* style);

// --- text and voice --------------------------------------------------------------------
// False (nothing changed) for a slot outside 0..3.
bool MsgWin_SetText(const char* name, const char* text, int32_t slot, int32_t voiceId);
// False without a current text layer; a 17th voice id is refused (the text
// is still appended).
bool MsgWin_AppendText(const char* name, const char* text, int32_t voiceId);
void MsgWin_PlayVoice();
// 0 the name layer, 1 the text layer.
TextLayer* MsgWin_GetTextLayer(int32_t which);
void MsgWin_ClearText();

// --- showing and hiding ----------------------------------------------------------------
void MsgWin_Show(int32_t show, int32_t fadeMs);
void MsgWin_Hide(int32_t hide, int32_t fadeMs);
void MsgWin_ShowParts(int32_t on);
void MsgWin_SetSubBarVisible(int32_t on);
// bar 1 main, 2 sub: the system switches' bit 2.
void MsgWin_SetBarMask(int32_t bar, int32_t on);
bool MsgWin_IsShown();
// True for a picture the window made itself (images, wait icons, hover cursor).
bool MsgWin_OwnsSprite(const Sprite* sprite);
bool MsgWin_IsWindowAnimRunning();

// --- queue -----------------------------------------------------------------------------
int32_t MsgWin_QueueCommand(int32_t kind, int32_t value);
bool MsgWin_UpdateCommands();
void MsgWin_FinishCommand();
void MsgWin_FlushCommands();
void MsgWin_HideUntilClick(int32_t state);
bool MsgWin_IsHiddenUntilClick();
int32_t MsgWin_EndHideUntilClick();
// Queues the commands of a message line by its display mode (0..3; others
// queue nothing): [5] 6 7, [5] 6 4, [5] 3 7, [5] 3 4, the voice command only
// with a voice. append: the form of an appended line (no commit command).
void MsgWin_QueueLine(int32_t displayMode, bool hasVoice, bool append);

// --- modes and bars --------------------------------------------------------------------
void MsgWin_SkipControl(int32_t event);
void MsgWin_AutoControl(uint32_t event);
void MsgWin_RefreshMainBar();
void MsgWin_RefreshSubBar();
void MsgWin_ResetBars();

// The sprite store's widget referrer hook for the windows' pictures: true
// when the holder is a message window (which forgets the sprite), false when
// it is another widget's.
bool MsgWin_DropReferrer(void* holder, Sprite* sprite);
