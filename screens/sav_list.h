#pragma once
// The list save screen of the second title: a list of the slots 1-20 that
// slides by one entry at a time, a record panel for the selected slot (its
// file time and the battle-game progress stored in it) and a yes/no panel of
// its own for every question. Slot 0 is its quick save, which the list never
// selects.
//
// A slot is empty, used, or damaged (its file is there but is no whole saved
// game): a damaged slot shows as such and cannot be loaded.
//
// Main thread only.
#include <cstdint>

#include "screens/sav_picture.h"

struct Sprite;

class SaveListScreen {
 public:
  static constexpr int32_t kFirstSlot = 1;
  static constexpr int32_t kLastSlot = 20;
  static constexpr int32_t kQuickSlot = 0;
  static constexpr int32_t kSlideMs = 250;
  static constexpr int32_t kVisible = 2;  // entries shown on each side of the selected one

  enum Group : int32_t { kGroupNav = 0, kGroupPanel = 1 };
  enum Nav : int32_t { kNavConfirm = 0, kNavNext = 1, kNavPrevious = 2, kNavDelete = 3, kNavClose = 4 };
  enum SlotState : int32_t { kSlotEmpty = 0, kSlotUsed = 1, kSlotDamaged = 2 };

  struct SlotInfo {
    SlotState state = kSlotEmpty;
    bool timeValid = false;
    int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    uint8_t progress[472] = {};  // the progress record with the totals behind it; byte 0 is 1 when the slot exists
  };

  SaveListScreen() = default;
  ~SaveListScreen();
  SaveListScreen(const SaveListScreen&) = delete;
  SaveListScreen& operator=(const SaveListScreen&) = delete;

  void Create();
  bool Open(uint32_t mode, int32_t level);
  void Close();
  int32_t Update();
  void Command(int32_t group, int32_t value);
  int32_t Back();
  bool Key(int32_t key);
  void Confirm();
  void Scroll(int32_t delta);
  bool Click(int32_t x, int32_t y);
  bool QuickSave();
  bool RequestQuickLoad();

  void StoreCursor(int32_t out[4]) const;
  void SetCursor(const int32_t in[4]);

  uint32_t state() const { return state_; }
  int32_t selected() const { return selected_; }
  // The slot the last reported load is for (the selected slot, or 0 after a quick load).
  int32_t cursorSlot() const { return loadSlot_ >= 0 ? loadSlot_ : selected_; }
  int32_t hovered() const { return hover_; }
  bool sliding() const { return slideLeft_ > 0; }
  const SlotInfo& info(int32_t slot) const { return info_[slot]; }
  bool visible() const { return (state_ & 0xFF000000u) != 0; }
  // The composed record panel (what the panel sprite shows).
  const SavImage& recordImage() const { return record_; }

  // Screen rectangles of the hit test.
  static SavCell NavButtonRect(int32_t b);
  static SavCell YesRect();
  static SavCell NoRect();

 private:
  uint32_t Mode() const { return state_ & 0xFF000000u; }
  void ReadInfo(int32_t slot);
  void Move(int32_t step);
  void AskPanel(uint32_t question);
  void Answer(int32_t yesNo);
  void ComposeRecord();
  SavImage ComposeEntry(int32_t slot) const;

  void MakeSprites();
  void FreeSprites();
  void Layout();
  void RefreshPanel();
  void RefreshEntry(int32_t slot);

  uint32_t state_ = 0;
  int32_t selected_ = 1;
  int32_t kept_ = -1;
  int32_t level_ = 0;
  int32_t hover_ = -1;        // the panel's hovered button: 0 yes, 1 no
  int32_t panelAnswer_ = 0;   // 0 none, 1 yes, 2 no
  int32_t slideFrom_ = 1;     // the selection the slide started from
  int32_t slideLeft_ = 0;     // ms left of the slide
  int32_t loadSlot_ = -1;
  SlotInfo info_[kLastSlot + 1];
  SavImage record_;

  bool visuals_ = false;
  Sprite* back_ = nullptr;
  Sprite* entries_[kLastSlot + 1] = {};
  Sprite* recordSprite_ = nullptr;
  Sprite* nav_[5] = {};
  Sprite* panel_ = nullptr;
  Sprite* question_ = nullptr;
  Sprite* yes_ = nullptr;
  Sprite* no_ = nullptr;
};

// The character number a progress item names (its display name's section of
// the character definitions); 0 while the battle's character records are not
// in the program. The list screen lights its marks by it.
using SavCharaNumberFn = int32_t (*)(int32_t key);
SavCharaNumberFn& Sav_CharaNumberHook();

// Where the list reads a slot's file time (the file's own by default; tests fix it).
struct PlatLocalTime;
using SavSlotTimeFn = bool (*)(int32_t slot, PlatLocalTime* out);
SavSlotTimeFn& Sav_SlotTimeHook();
