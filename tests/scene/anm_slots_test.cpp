// Sprite animation slots: replacing, stopping, restarting and the tree rules.
#include <cstring>

#include "core/base/file_layer.h"
#include "scene/anm_slots.h"
#include "tests/scene/anm_fixture.h"
#include "tests/support/test_support.h"

namespace anmtest {
namespace {

// The one move shifts x by 10 at the first update, and the long wait keeps the track alive
// afterwards, so TrackCount stays 1 until something stops it.
const char kMover[] = "anm 1\nsection 0 m\nstream m\n  move 10 0 0\n  wait 9999\n";
// A version 2 program with three sections sharing one stream. Its step is 1, not 10, so the number
// of slots that moved a sprite can be read from its x.
const char kWidget[] =
    "anm 2\nsection 0 s\nsection 1 s\nsection 2 s\nstream s\n  move 1 0 0\n  wait 9999\n";

class AnmSlotsTest : public AnmTest {
 protected:
  // Compiles the text and puts the image into the slot. The ASSERT sits in a helper, so a failure
  // leaves only SetSlot; the calling test carries on with the slot unset.
  void SetSlot(Sprite* s, int slot, const char* text) {
    images_.push_back(Compile(text));
    ASSERT_TRUE(Spr_SetAnimSlotData(s, slot, images_.back().data(),
                                    uint32_t(images_.back().size())));
  }
  // The inherit mask goes both into the child's own field and to Spr_AddChild, so the two agree.
  // The tests here pass 0.
  Sprite* AddChild(Sprite* parent, uint32_t inherit) {
    Sprite* c = Spr_AllocRecord();
    Spr_InitDefaults(c, 10, 10);
    c->inherit = inherit;
    Spr_AddChild(parent, c, inherit);
    return c;
  }
};

TEST_F(AnmSlotsTest, StopSlotTenStopsTheTreeAndOtherSlotsOnlyThemselves) {
  Sprite* s = MakeSprite();
  Sprite* child = AddChild(s, 0);
  SetSlot(s, 3, kMover);
  SetSlot(s, 4, kMover);
  SetSlot(child, 3, kMover);
  // Empty slots are null and are skipped. Everything has to run first, because a count of 0 after
  // the stop would prove nothing for a track that never started.
  for (Sprite* x : {s, child})
    for (AnimeObject* p : x->anims)
      if (p) p->Play(0);
  Spr_StopAnimSlot(s, 3);
  EXPECT_EQ(s->anims[3]->TrackCount(), 0);
  EXPECT_EQ(s->anims[4]->TrackCount(), 1);
  // The child's slot 3 survives the parent's slot 3 being stopped: a plain slot number does not go
  // down the tree, while 10 does.
  EXPECT_EQ(child->anims[3]->TrackCount(), 1);
  Spr_StopAnimSlot(s, 10);
  EXPECT_EQ(s->anims[4]->TrackCount(), 0);
  EXPECT_EQ(child->anims[3]->TrackCount(), 0);
  // The parent's slots are already idle, so the child is started again to give the next stop
  // something to show.
  child->anims[3]->Play(0);
  Spr_StopAnimSlot(s, -1);  // unsigned: every slot
  EXPECT_EQ(child->anims[3]->TrackCount(), 0);
}

TEST_F(AnmSlotsTest, RestartGivesChildrenKeepModeTwo) {
  Sprite* s = MakeSprite();
  Sprite* child = AddChild(s, 0);
  SetSlot(s, 0, kMover);
  SetSlot(child, 0, kMover);
  // The 0 applies to s alone and the child is started with mode 2. The difference cannot be seen
  // while both run, as each reaches x = 10; it appears only when they are stopped.
  Spr_RestartAnims(s, 0);
  Anm_UpdateAll();
  EXPECT_FLOAT_EQ(s->state.x, 10.0f);
  EXPECT_FLOAT_EQ(child->state.x, 10.0f);
  Spr_StopAnims(s);
  EXPECT_FLOAT_EQ(s->state.x, 10.0f) << "keep mode 0: the parent stays moved";
  EXPECT_FLOAT_EQ(child->state.x, 0.0f) << "keep mode 2: the child's move is undone";
}

TEST_F(AnmSlotsTest, PlaySlotStopsEveryOtherSlotFirst) {
  Sprite* s = MakeSprite();
  SetSlot(s, 1, kMover);
  SetSlot(s, 2, kMover);
  Spr_PlayAnimSlot(s, 1, false, 0);
  // Starting slot 2 ends the track in slot 1, so the counts go from 1 and 0 to 0 and 1.
  Spr_PlayAnimSlot(s, 2, false, 0);
  EXPECT_EQ(s->anims[1]->TrackCount(), 0);
  EXPECT_EQ(s->anims[2]->TrackCount(), 1);
  Spr_PlayAnimSlot(s, 12, false, 0);  // no such slot: only the stop happens
  EXPECT_EQ(s->anims[2]->TrackCount(), 0);
}

TEST_F(AnmSlotsTest, SlotIndexesAreCheckedAndReplacementsRelease) {
  Sprite* s = MakeSprite();
  images_.push_back(Compile(kMover));
  // One index just past the last slot, one further out and one negative. The image handed over is
  // a valid one, so the refusal can only come from the index.
  for (int bad : {10, 11, -1}) {
    EXPECT_FALSE(Spr_SetAnimSlotData(s, bad, images_.back().data(), uint32_t(images_.back().size())));
    // The file does not exist either, but that is not what makes this false: further down, a
    // missing file on a valid slot still returns true.
    EXPECT_FALSE(Spr_LoadAnimSlot(s, bad, "x.anm"));
  }
  EXPECT_FALSE(Spr_LoadAnimSlot(nullptr, 0, "x.anm"));

  SetSlot(s, 0, "anm 1\nimage 0 \"pic.epa\"\nsection 0 m\nstream m\n  wait 9999\n");
  s->anims[0]->Play(0);
  GraphicCacheEntry* pic = FakeGraphic("pic.epa");
  EXPECT_EQ(Rec().refs[pic], 1);
  EXPECT_TRUE(Spr_IsAnimPlaying(s));
  // A missing file replaces the working player by an empty one.
  vstest::TempDir dir;
  const std::string saved = File_GetProgramFolder();
  // The program folder is global state. Pointing it at a new, empty directory makes sure the file
  // cannot be found; the saved value is put back after the load.
  File_SetProgramFolder(dir.path().string().c_str());
  ASSERT_TRUE(Spr_LoadAnimSlot(s, 0, "gone.anm"));
  File_SetProgramFolder(saved.c_str());
  ASSERT_NE(s->anims[0], nullptr);
  // Version 0 marks the empty player. The old one has dropped its picture reference (1 to 0) and
  // left the run list, although it was playing when it was replaced.
  EXPECT_EQ(s->anims[0]->header.version, 0);
  EXPECT_STREQ(s->animSlots[0].file, "gone.anm");
  EXPECT_EQ(Rec().refs[pic], 0);
  EXPECT_EQ(Anm_RunListCount(), 0u);
  EXPECT_FALSE(Spr_IsAnimPlaying(s));
  // Play reports success on the empty player but starts no track, so callers need no special case
  // for a file that failed to load.
  EXPECT_TRUE(s->anims[0]->Play(0));
  EXPECT_EQ(s->anims[0]->TrackCount(), 0);
}

TEST_F(AnmSlotsTest, LoadSlotFromTheGraphFolder) {
  vstest::TempDir dir;
  auto img = Compile(kMover);
  // The file is written under graph/ but loaded by its bare name, so the loader adds the folder;
  // the slot and the header both keep the name as given.
  dir.Write("graph/hop.anm", std::string(img.begin(), img.end()));
  const std::string saved = File_GetProgramFolder();
  File_SetProgramFolder(dir.path().string().c_str());
  Sprite* s = MakeSprite();
  ASSERT_TRUE(Spr_LoadAnimSlot(s, 5, "hop.anm"));
  // The folder can be restored before playing, since the load has already read the program.
  File_SetProgramFolder(saved.c_str());
  EXPECT_STREQ(s->animSlots[5].file, "hop.anm");
  EXPECT_STREQ(s->anims[5]->header.name, "hop.anm");
  Spr_PlayAnimSlot(s, 5, false, 0);
  Anm_UpdateAll();
  EXPECT_FLOAT_EQ(s->state.x, 10.0f);
}

TEST_F(AnmSlotsTest, PlayingMeansLoadedAndCallbacksReachEverySlotWithATrack) {
  Sprite* s = MakeSprite();
  EXPECT_FALSE(Spr_IsAnimPlaying(s));
  EXPECT_FALSE(Spr_IsAnimPlaying(nullptr));
  SetSlot(s, 0, kWidget);
  EXPECT_TRUE(Spr_IsAnimPlaying(s)) << "a version 2 player with no track counts";
  SetSlot(s, 1, kWidget);
  Sprite* child = AddChild(s, 0);
  SetSlot(child, 0, kWidget);
  // The state is set on the parent only, and the child's player has it too: this call walks the
  // tree.
  Spr_SetAnimState(s, 3);
  EXPECT_EQ(child->anims[0]->widgetState, 3);
  int widget = 0;
  // The 4 passed here comes back in the recorded "button 4 1" calls, one for each of the parent's
  // two slots.
  Spr_PlayAnimWithCallback(s, 1, &widget, 4);
  EXPECT_EQ(s->anims[0]->TrackCount(), 2);
  EXPECT_EQ(child->anims[0]->TrackCount(), 2);
  // The pressed tracks never end here; stopping them fires nothing.
  Spr_PauseAnims(s, true, true);
  Steps(3);
  EXPECT_FLOAT_EQ(s->state.x, 0.0f) << "paused";
  Spr_PauseAnims(s, false, true);
  Anm_UpdateAll();
  EXPECT_FLOAT_EQ(s->state.x, 2.0f);  // two slots each moved 1
  // End the pressed tracks by hand: both slots call the widget, the child none.
  for (AnimeObject* p : {s->anims[0], s->anims[1]}) Anm_TrackEnded(s, p->tracks);
  EXPECT_EQ(Rec().calls, (std::vector<std::string>{"button 4 1", "button 4 1"}));
  Spr_StopAnims(s);
}

TEST_F(AnmSlotsTest, TexturesLoadAndUnloadOverTheTree) {
  // The hooks below capture nothing, so the log they write to must be static. It then outlives the
  // test body and is cleared before use.
  static std::vector<std::string> log;
  log.clear();
  Anm_Services().loadOnDemand = [](GraphicCacheEntry* g, uint32_t options) {
    // A graphic other than the expected one adds " ?" to its entry, so the comparison below checks
    // which picture was loaded as well as how often.
    log.push_back("load " + std::to_string(options) + (g == FakeGraphic("sprite-own") ? "" : " ?"));
  };
  Anm_Services().unloadOnDemand = [](GraphicCacheEntry*) { log.push_back("unload"); };
  Sprite* s = MakeSprite();
  Sprite* child = AddChild(s, 0);
  child->graphic = FakeGraphic("sprite-own");
  SetSlot(s, 0, kMover);
  // Keep mode 2 undoes the move on stop. The update brings x to 10, and the 0 after the release
  // shows that the tracks were stopped through that mode and not just dropped.
  s->anims[0]->Play(2);
  Anm_UpdateAll();
  Spr_LoadTextures(s, 3);
  EXPECT_EQ(log, (std::vector<std::string>{"load 3", "load 3"}));
  log.clear();
  Spr_ReleaseTextures(s);
  EXPECT_EQ(log, (std::vector<std::string>{"unload", "unload"}));
  EXPECT_EQ(s->anims[0]->TrackCount(), 0);
  EXPECT_FLOAT_EQ(s->state.x, 0.0f) << "stopped by its keep mode first";
  child->graphic = nullptr;
}

TEST_F(AnmSlotsTest, DefinitionEntriesBecomeTemplateContexts) {
  SpriteSlotEntry e{};
  e.used = 1;
  // The first and last parameters are set, so a copy that stops short or is shifted by one would
  // show.
  e.params[0] = 7;
  e.params[9] = 42;
  AnmTemplateContext ctx = Anm_TemplateContextOf(e, "btn_start");
  EXPECT_STREQ(ctx.name, "btn_start") << "an empty slot name means the definition's";
  EXPECT_EQ(ctx.params[0], 7);
  EXPECT_EQ(ctx.params[9], 42);
  std::memset(e.name, 'n', sizeof e.name);  // a full field without its terminator
  ctx = Anm_TemplateContextOf(e, "btn_start");
  // All 32 characters must arrive and the string must end there, so the context's name needs room
  // for a terminator that the entry's field lacks.
  EXPECT_EQ(std::string(ctx.name), std::string(32, 'n'));
}

}  // namespace
}  // namespace anmtest
