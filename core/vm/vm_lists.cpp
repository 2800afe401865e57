/*
 * Holds three independent pieces of global state that script code changes at run time. The key
 * lists share one Add and one Find, which push at and walk from the newest node.
 * Snd_SetVoiceTableEntry fills the voice table from slot 1 upward, and the searches rely on that
 * by stopping at the first empty name, while slot 0 is kept for the default. The switch word is
 * stored first and then pushed out through g_VmServices. Table and word are saved as blocks, and a
 * block that fails its checks leaves the live state alone.
 */
#include "core/vm/vm_lists.h"

#include <cstring>
#include <new>

#include "core/base/sys_util.h"
#include "core/vm/vm_bytes.h"
#include "core/vm/vm_services.h"

// [SECTION] key lists
ScriptKeyList g_NameTextList = {nullptr};
ScriptKeyList g_EventHandlerList = {nullptr};
ScriptKeyList g_ScriptEntryList = {nullptr};

void Vm_ListNodeClear(ScriptKeyNode* node) {
  if (node) *node = ScriptKeyNode{nullptr, nullptr, 0, 0};
}

void Vm_ListNodeSet(ScriptKeyNode* node, int32_t key, int32_t value) {
  if (!node) return;
  node->key = key;
  node->value = value;
}

// Refusing a node that already has a newer neighbour keeps each chain from forking. A null node
// starts a new chain. The list's head is not moved here; Add does that.
ScriptKeyNode* Vm_ListNodeAppend(ScriptKeyNode* node) {
  if (node && node->newer) return nullptr;
  ScriptKeyNode* fresh = new (std::nothrow) ScriptKeyNode{node, nullptr, 0, 0};
  if (fresh && node) node->newer = fresh;
  return fresh;
}

void Vm_FreeList(ScriptKeyList* list) {
  ScriptKeyNode* n = list->head;
  while (n) {
    // The link is read before the delete, because the node's memory is gone afterwards.
    ScriptKeyNode* older = n->older;
    delete n;
    n = older;
  }
  list->head = nullptr;
}

void Vm_FreeLists() {
  Vm_FreeList(&g_NameTextList);
  Vm_FreeList(&g_EventHandlerList);
  Vm_FreeList(&g_ScriptEntryList);
}

void Vm_ResetLists() { Vm_FreeLists(); }

namespace {

// The head moves only once the node is allocated and filled, so running out of memory leaves the
// list as it was. Duplicates are not searched for: adding key 5 with 100 and then with 200 keeps
// both nodes, and Find answers 200.
bool Add(ScriptKeyList* list, int32_t key, int32_t value) {
  ScriptKeyNode* n = Vm_ListNodeAppend(list->head);
  if (!n) return false;
  Vm_ListNodeSet(n, key, value);
  list->head = n;
  return true;
}

// A stored value of 0 cannot be told apart from a missing key.
int32_t Find(const ScriptKeyList* list, int32_t key) {
  for (const ScriptKeyNode* n = list->head; n; n = n->older) {
    if (n->key == key) return n->value;
  }
  return 0;
}

}  // namespace

bool Vm_AddNameText(int32_t key, int32_t value) { return Add(&g_NameTextList, key, value); }

bool Vm_AddEventHandler(int32_t code, int32_t offset) {
  if (code == 0) {
    Vm_FreeList(&g_EventHandlerList);
    return true;
  }
  return Add(&g_EventHandlerList, code, offset);
}

bool Vm_AddScriptEntry(int32_t key, int32_t offset) {
  if (key == 0) {
    Vm_FreeList(&g_ScriptEntryList);
    return true;
  }
  return Add(&g_ScriptEntryList, key, offset);
}

int32_t Vm_FindNameText(int32_t key) { return Find(&g_NameTextList, key); }
int32_t Vm_FindEventHandler(int32_t code) { return Find(&g_EventHandlerList, code); }
int32_t Vm_FindScriptEntry(int32_t key) { return Find(&g_ScriptEntryList, key); }

// [SECTION] voice table
VoiceTableEntry g_VoiceTable[kVoiceTableEntries];

namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Compares a against b ignoring the case of single-byte letters; the second
// byte of a double-byte character is compared exactly (0x41..0x5A there is no
// letter). With wholeB false, a only has to be a prefix of b.
bool MatchNoCase(const char* a, const char* b, bool wholeB) {
  while (*a) {
    if (!*b) return false;
    // A lead byte cut off by the terminator falls through to the single-byte compare, so the
    // two-byte step cannot jump over the end of a.
    if (Sys_IsSjisDoubleAt(a) && a[1] != 0) {
      if (a[0] != b[0] || a[1] != b[1]) return false;
      a += 2;
      b += 2;
      continue;
    }
    if (Lower(*a) != Lower(*b)) return false;
    ++a;
    ++b;
  }
  // Here a is used up. With a "ab" and b "abc" the whole compare fails and the prefix compare
  // succeeds.
  return !wholeB || *b == 0;
}

bool EqualNoCase(const char* a, const char* b) { return MatchNoCase(a, b, true); }
bool IsPrefixNoCase(const char* prefix, const char* s) { return MatchNoCase(prefix, s, false); }

}  // namespace

void Snd_ClearVoiceTable() { std::memset(g_VoiceTable, 0, sizeof g_VoiceTable); }

int Snd_SetVoiceTableEntry(const char* name, int32_t volume, int32_t key) {
  if (!name) {
    // This byte is the mark Snd_LookupVoiceSettings tests, so a default with volume 0 still counts
    // as set.
    g_VoiceTable[0].name[0] = 1;
    g_VoiceTable[0].volume = volume;
    g_VoiceTable[0].key = key;
    return 1;
  }
  if (std::strlen(name) >= kVoiceNameBytes) return 0;
  for (int32_t i = 1; i < kVoiceTableEntries; ++i) {
    VoiceTableEntry& e = g_VoiceTable[i];
    // The first empty slot ends the search: the name was not found in the slots before it, so it
    // is added here.
    if (e.name[0] == 0) {
      std::memcpy(e.name, name, std::strlen(name) + 1);
      e.volume = volume;
      e.key = key;
      return 1;
    }
    // A match updates the numbers but keeps the spelling stored first.
    if (EqualNoCase(e.name, name)) {
      e.volume = volume;
      e.key = key;
      return 1;
    }
  }
  return 0;
}

// The default is returned without testing its mark, so a cleared table gives volume 0 and key 0
// for a null name. When a name is absent, *key is left untouched.
int32_t Snd_GetVoiceTableEntry(const char* name, int32_t* key) {
  if (!name) {
    if (key) *key = g_VoiceTable[0].key;
    return g_VoiceTable[0].volume;
  }
  for (int32_t i = 1; i < kVoiceTableEntries && g_VoiceTable[i].name[0]; ++i) {
    if (EqualNoCase(g_VoiceTable[i].name, name)) {
      if (key) *key = g_VoiceTable[i].key;
      return g_VoiceTable[i].volume;
    }
  }
  return -1;
}

int32_t Snd_LookupVoiceSettings(const char* fileName, int32_t* key) {
  if (fileName && *fileName) {
    // Table order decides, not the longest match: with "ab" in slot 1 and "abc" in slot 2, the
    // file "abc01" gets the settings of slot 1.
    for (int32_t i = 1; i < kVoiceTableEntries && g_VoiceTable[i].name[0]; ++i) {
      if (IsPrefixNoCase(g_VoiceTable[i].name, fileName)) {
        if (key) *key = g_VoiceTable[i].key;
        return g_VoiceTable[i].volume;
      }
    }
  }
  if (g_VoiceTable[0].name[0]) {
    if (key) *key = g_VoiceTable[0].key;
    return g_VoiceTable[0].volume;
  }
  if (key) *key = -1;
  return kVoiceVolumeMax;
}

uint32_t Snd_SaveVoiceTable(uint8_t* buffer, uint32_t capacity) {
  return Vm_WriteBlock(buffer, capacity, [&](CVmBlockWriter& w) {
    for (const VoiceTableEntry& e : g_VoiceTable) {
      w.Bytes(e.name, kVoiceNameBytes);
      w.I32(e.volume);
      w.I32(e.key);
    }
  });
}

uint32_t Snd_LoadVoiceTable(const uint8_t* buffer, uint32_t size) {
  if (size < kVoiceTableBlockBytes) return 0;
  CVmBlockReader r(buffer, size);
  // Entries are read into a local copy, so a refusal halfway through leaves g_VoiceTable
  // unchanged.
  VoiceTableEntry fresh[kVoiceTableEntries];
  for (VoiceTableEntry& e : fresh) {
    r.Bytes(e.name, kVoiceNameBytes);
    e.volume = r.I32();
    e.key = r.I32();
    // The name compares run until a terminator, so a name filling all 32 bytes would send them
    // into the volume field.
    if (std::memchr(e.name, 0, kVoiceNameBytes) == nullptr) return 0;
    if (e.volume < 0 || e.volume > kVoiceVolumeMax) return 0;
  }
  if (!r.ok()) return 0;
  std::memcpy(g_VoiceTable, fresh, sizeof fresh);
  return r.consumed();
}

// [SECTION] system switches
uint32_t g_SwitchWord = 0;

void Sys_SetSwitch(uint32_t bits, bool on) {
  if (on) {
    g_SwitchWord |= bits;
  } else {
    g_SwitchWord &= ~bits;
  }
  // Matches the exact value, so only a single known bit reaches a service; 0x3 changes two bits of
  // the word and calls nothing.
  switch (bits) {
    case 1: case 2: case 4: case 8: case 16: case 32:
      g_VmServices.optSetFooterButtonState(bits, on);
      break;
    case kSwitchMainBar:
      // Without a message window the bit is still kept in the word, where Sys_ApplySwitches or a
      // test can find it.
      if (g_VmServices.msgWinExists()) g_VmServices.msgWinSetBarMask(1, on);
      break;
    case kSwitchSubBar:
      if (g_VmServices.msgWinExists()) g_VmServices.msgWinSetBarMask(2, on);
      break;
    default:
      break;  // combined masks are stored without being applied
  }
}

// Replaces the whole word, so bits absent from the argument are cleared, unlike Sys_SetSwitch,
// which touches only the bits it is given.
void Sys_ApplySwitches(uint32_t word) {
  g_SwitchWord = word;
  g_VmServices.optSetFooterButtonState(1, (word & 0x1) != 0);
  g_VmServices.optSetFooterButtonState(2, (word & 0x2) != 0);
  g_VmServices.optSetFooterButtonState(32, (word & 0x20) != 0);
  if (g_VmServices.msgWinExists()) {
    g_VmServices.msgWinSetBarMask(1, (word & kSwitchMainBar) != 0);
    g_VmServices.msgWinSetBarMask(2, (word & kSwitchSubBar) != 0);
  }
}

// One shared bit is enough: word 0x2 with mask 0x3 gives 1. A mask of 0 gives 0.
int Sys_TestSwitch(uint32_t mask) { return (g_SwitchWord & mask) != 0; }

uint32_t Sys_SaveSwitches(uint8_t* buffer, uint32_t capacity) {
  return Vm_WriteBlock(buffer, capacity, [&](CVmBlockWriter& w) { w.U32(g_SwitchWord); });
}

uint32_t Sys_LoadSwitches(const uint8_t* buffer, uint32_t size) {
  CVmBlockReader r(buffer, size);
  const uint32_t word = r.U32();
  // Checked before applying, so a block too short for the word does not switch everything off.
  if (!r.ok()) return 0;
  Sys_ApplySwitches(word);
  return r.consumed();
}
