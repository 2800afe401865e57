#pragma once
// The grid save screen of the first title: nine pages of nine slots with
// their pictures, and two pages the quick saves fill in turn (page 9 the
// second ring, slots 81-89; page 10 the quick-save ring, slots 90-98). Page
// p, position i (0-8, row by row) is slot 9p + i.
//
// Each page's slot pictures live in one page file ("thumb000.gra" and on): a
// 1024 x 614 picture with each slot's 260 x 158 picture at the slot's corner.
// What a slot holds comes from its slot file: a slot is empty, used, or
// damaged (its file is there but is no whole saved game); a damaged slot
// shows as such and cannot be loaded or copied.
//
// The screen draws through sprites in draw group 256 when graphics are up;
// without them (tests) it runs the same logic and writes the same files.
//
// Main thread only.
#include <cstdint>

#include "screens/sav_picture.h"

struct Sprite;

class SaveGridScreen {
 public:
  static constexpr int32_t kPages = 11;
  static constexpr int32_t kNumberedPages = 9;
  static constexpr int32_t kSlotsPerPage = 9;
  static constexpr int32_t kRing9Page = 9;
  static constexpr int32_t kRing10Page = 10;
  static constexpr int32_t kRing9First = 81;
  static constexpr int32_t kRing10First = 90;
  static constexpr int32_t kNumberedEnd = 81;  // slots 0-80 are the pages 0-8

  enum SlotState : int32_t { kSlotEmpty = 0, kSlotUsed = 1, kSlotDamaged = 2 };
  // Groups (the low byte of their ids) and buttons.
  enum Group : int32_t { kGroupFooter = 0, kGroupPages = 1, kGroupSlots = 2 };
  enum Footer : int32_t { kFooterCopy = 0, kFooterDelete = 1, kFooterSave = 2, kFooterLoad = 3, kFooterBack = 4 };

  SaveGridScreen() = default;
  ~SaveGridScreen();
  SaveGridScreen(const SaveGridScreen&) = delete;
  SaveGridScreen& operator=(const SaveGridScreen&) = delete;

  // Makes the sprites (when graphics are up) and hides them.
  void Create();

  bool Open(uint32_t mode, int32_t level);
  void Close();
  int32_t Update();
  void Command(int32_t group, int32_t button);
  int32_t Back();
  bool Click(int32_t x, int32_t y);
  bool QuickSave(int32_t ringPage);
  bool RequestQuickLoad(int32_t level);

  void StoreCursor(int32_t out[4]) const;
  void SetCursor(const int32_t in[4]);

  uint32_t state() const { return state_; }
  int32_t page() const { return page_; }
  int32_t chosenSlot() const { return chosen_; }
  int32_t copySource() const { return copySource_; }
  int32_t latestSlot() const { return latest_; }
  int32_t ring10() const { return ring10_; }
  int32_t ring9() const { return ring9_; }
  // The state of position i of the shown page.
  SlotState slotState(int32_t i) const { return slots_[i]; }
  // The page picture as shown; the marker's position (-1 hidden).
  const SavImage& pageImage() const { return pageImage_; }
  int32_t markerPosition() const { return marker_; }
  bool visible() const { return (state_ & 0xFF000000u) != 0; }

  // Screen rectangles of the hit test: slot position i, page button p,
  // footer button b (x, y, w, h).
  static SavCell SlotRect(int32_t i);
  static SavCell PageButtonRect(int32_t p);
  static SavCell FooterButtonRect(int32_t b);

 private:
  uint32_t Mode() const { return state_ & 0xFF000000u; }
  uint32_t Sub() const { return state_ & 0xFF; }
  bool PageValid(int32_t p) const;
  void EnterMode(uint32_t mode);
  void ShowPage(int32_t p);
  void ScanSlots();
  void PlaceMarker();
  void Ask(uint32_t question, int32_t dialogType);
  void RunAction(uint32_t action);
  void PutPicture(int32_t slot, const SavImage& picture);
  void WritePage();
  void OnSlot(int32_t position);

  // --- drawing ---
  void MakeSprites();
  void FreeSprites();
  void RefreshSprites();
  void UploadPage();

  uint32_t state_ = 0;
  int32_t page_ = -1;
  int32_t latest_ = -1;
  int32_t ring10_ = -1;
  int32_t ring9_ = -1;
  int32_t chosen_ = -1;
  int32_t copySource_ = -1;
  int32_t level_ = 0;
  int32_t marker_ = -1;
  SlotState slots_[kSlotsPerPage] = {};
  SavImage pageImage_;
  SavSlotPicture slotPicture_;
  SavImage copyPicture_;
  SavImage emptyPicture_;

  bool visuals_ = false;
  Sprite* back_ = nullptr;
  Sprite* pageSprite_ = nullptr;
  Sprite* title_ = nullptr;
  Sprite* marker_sprite_ = nullptr;
  Sprite* overlays_[kSlotsPerPage] = {};
  Sprite* footer_[5] = {};
  Sprite* pages_[kPages] = {};
};
