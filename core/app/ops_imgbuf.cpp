// Instruction group 0x0404: image buffers.
#include "core/app/ops_imgbuf.h"

#include <iterator>
#include <vector>

#include "core/app/ops_msg.h"
#include "core/vm/vm_context.h"
#include "core/vm/vm_ops.h"
#include "core/vm/vm_script.h"
#include "graphics/gfx_device.h"
#include "graphics/img_buffer.h"
#include "scene/gfx_front.h"
#include "scene/spr_store.h"
#include "screens/sav_snapshot.h"

namespace {

using Ip = const uint32_t*;

// An unreadable operand becomes key 0, which is never listed, so the callers need only the null
// test.
ImageBuffer* Buffer(const VmInstr& in, int i) { return Img_FindById(in.ValueOrZero(i)); }

// Null both for an unknown sprite and for a sprite without a graphic.
GraphicCacheEntry* SpriteGraphic(int32_t id) {
  Sprite* s = Spr_FindById(uint32_t(id));
  return s ? s->graphic : nullptr;
}

// Null only says that the operand did not decode; whether the file can be loaded shows later.
const char* File(const VmInstr& in, int i) {
  const char* name = nullptr;
  return in.FileName(i, &name) ? name : nullptr;
}

Ip Op_Create(const VmInstr& in) {
  const int32_t key = in.ValueOrZero(0), w = in.ValueOrZero(1), h = in.ValueOrZero(2);
  // Key 0 is the "failed" answer and is never listed, so a buffer made under
  // it could not be found or freed again by the script.
  g_ResultRegister = key != 0 && Img_CreateBlank(nullptr, 0, 0, w, h, key) ? key : 0;
  return in.Next();
}

Ip Op_Load(const VmInstr& in) {
  const int32_t key = in.ValueOrZero(0);
  const char* name = File(in, 1);
  // The tests run left to right, so key 0 or a missing name never reaches the loader. The script
  // reads the outcome from the result register: the key itself, or 0.
  g_ResultRegister = key != 0 && name && Img_LoadFile(name, key) ? key : 0;
  return in.Next();
}

Ip Op_FromSprite(const VmInstr& in) {
  int32_t v[6];
  for (int i = 0; i < 6; ++i) v[i] = in.ValueOrZero(i);
  GraphicCacheEntry* g = SpriteGraphic(v[1]);
  // The same creation call as in Op_Create, here given a source graphic and the piece's x, y,
  // width and height. Without a graphic it must not be reached, since a null source would make a
  // plain blank buffer instead of reporting 0.
  g_ResultRegister = v[0] != 0 && g && Img_CreateBlank(g, v[2], v[3], v[4], v[5], v[0]) ? v[0] : 0;
  return in.Next();
}

Ip Op_Free(const VmInstr& in) {
  if (ImageBuffer* b = Buffer(in, 0)) Img_Free(b);
  return in.Next();
}

Ip Op_SetPos(const VmInstr& in) {
  ImageBuffer* b = Buffer(in, 0);
  const int32_t x = in.ValueOrZero(1), y = in.ValueOrZero(2);
  if (b) Img_QueueSetPosition(b, x, y);
  return in.Next();
}

Ip Op_Move(const VmInstr& in) {
  ImageBuffer* b = Buffer(in, 0);
  const int32_t dx = in.ValueOrZero(1), dy = in.ValueOrZero(2);
  if (b) Img_QueueMove(b, dx, dy);
  return in.Next();
}

// Shared by the three copy instructions, which differ only in the mode. Operand 0 is the target
// and operand 1 the source; if either is unknown, nothing is queued.
Ip Copy(const VmInstr& in, int32_t mode) {
  const int32_t tk = in.ValueOrZero(0), sk = in.ValueOrZero(1);
  ImageBuffer* t = Img_FindById(tk);
  ImageBuffer* s = Img_FindById(sk);
  if (t && s) Img_QueueCopy(t, s, mode);
  return in.Next();
}
Ip Op_Copy(const VmInstr& in) { return Copy(in, kImgCopyAll); }
Ip Op_CopyColour(const VmInstr& in) { return Copy(in, kImgCopyColour); }
Ip Op_CopyAlpha(const VmInstr& in) { return Copy(in, kImgCopyAlpha); }

Ip Op_Grab(const VmInstr& in) {
  const int32_t key = in.ValueOrZero(0), id = in.ValueOrZero(1), x = in.ValueOrZero(2), y = in.ValueOrZero(3);
  ImageBuffer* b = Img_FindById(key);
  GraphicCacheEntry* g = SpriteGraphic(id);
  // Reads from the sprite's graphic into the buffer. Op_Paste goes the other way and therefore
  // passes the graphic first.
  if (b && g) Img_CopyFromGraphic(b, g, x, y);
  return in.Next();
}

Ip Op_Paste(const VmInstr& in) {
  const int32_t key = in.ValueOrZero(0), id = in.ValueOrZero(1);
  ImageBuffer* b = Img_FindById(key);
  GraphicCacheEntry* g = SpriteGraphic(id);
  // Changes the graphic the sprite points to, not the sprite.
  if (b && g) Img_DrawIntoGraphic(g, b);
  return in.Next();
}

Ip Op_Compose(const VmInstr& in) {
  ImageBuffer* b = Buffer(in, 0);
  const char* name = File(in, 1);
  const int32_t x = in.ValueOrZero(2), y = in.ValueOrZero(3);
  if (b && name) Img_QueueComposeFile(b, name, x, y);
  return in.Next();
}

Ip Op_BlendFile(const VmInstr& in) {
  ImageBuffer* b = Buffer(in, 0);
  const char* name = File(in, 1);
  const int32_t x = in.ValueOrZero(2), y = in.ValueOrZero(3), mode = in.ValueOrZero(4);
  if (b && name) Img_QueueBlendFile(b, name, x, y, mode);
  return in.Next();
}

// The capture writes at once: the scene rendered at the buffer's size.
Ip Op_Capture(const VmInstr& in) {
  ImageBuffer* b = Buffer(in, 0);
  // The size test keeps the capture within the screen and also bounds the allocation below. A
  // buffer that is too large is skipped, not cropped.
  if (!b || !g_GraphicsReady || b->width > kScreenWidth || b->height > kWindowClientHeight) return in.Next();
  // One 32-bit word per pixel with no row padding, hence the pitch of width * 4: a 640 pixel row
  // takes 2560 bytes.
  std::vector<uint32_t> px(size_t(b->width) * size_t(b->height));
  Gfx_CaptureScene(px.data(), b->width, b->height, b->width * 4);
  // The pixels live in a local vector, so this write must finish before the handler returns and
  // cannot simply be handed to the worker.
  Img_WritePixels(b, px.data(), b->width * 4);
  return in.Next();
}

// Reads the ten operands common to both text instructions: the key, eight layout values and the
// colour. A null text queues nothing, which is how a missing message line is ignored.
void QueueText(const VmInstr& in, const char* text) {
  int32_t v[10];
  for (int i = 0; i < 10; ++i) v[i] = in.ValueOrZero(i);
  ImageBuffer* b = Img_FindById(v[0]);
  if (b && text) Img_QueueDrawText(b, text, v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], uint32_t(v[9]));
}

// The text of the current message line, when it is one and has a text.
const char* MessageText() {
  const uint32_t* ip = Vm_FindResumePoint(g_SnapshotMessageId);
  // The resume point may be some other instruction, so the opcode is checked before word 3 is
  // taken as a text reference; 0 there means the line has no text.
  if (!ip || ip[0] != kOpMsgLine || ip[3] == 0) return nullptr;
  return Vm_GetText(ip[3]);
}

Ip Op_MessageText(const VmInstr& in) {
  QueueText(in, MessageText());
  return in.Next();
}

Ip Op_StringText(const VmInstr& in) {
  // The text is the one last stored by Op_SaveInfoText of the flow group, so the script has to run
  // that instruction first.
  QueueText(in, g_SaveInfoText);
  return in.Next();
}

Ip Op_Exists(const VmInstr& in) {
  g_ResultRegister = Buffer(in, 0) ? 1 : 0;
  return in.Next();
}

Ip Op_Thumbnail(const VmInstr& in) {
  ImageBuffer* b = Buffer(in, 0);
  // Only passed on here; the thumbnail is written by a queued operation, after the script has
  // moved on.
  const int32_t number = in.ValueOrZero(1);
  if (b) Img_QueueWriteThumbnail(b, number);
  return in.Next();
}

// The low byte of each opcode must match the operands its handler reads, plus one for the opcode:
// kOpImgFromSprite ends in 07 for six operands.
const VmOpEntry kOps[] = {
    {kOpImgCreate, Op_Create},         {kOpImgLoad, Op_Load},
    {kOpImgFromSprite, Op_FromSprite}, {kOpImgFree, Op_Free},
    {kOpImgSetPos, Op_SetPos},         {kOpImgMove, Op_Move},
    {kOpImgCopy, Op_Copy},             {kOpImgCopyAlpha, Op_CopyAlpha},
    {kOpImgCopyColour, Op_CopyColour}, {kOpImgGrab, Op_Grab},
    {kOpImgPaste, Op_Paste},           {kOpImgCompose, Op_Compose},
    {kOpImgCapture, Op_Capture},       {kOpImgMessageText, Op_MessageText},
    {kOpImgExists, Op_Exists},         {kOpImgThumbnail, Op_Thumbnail},
    {kOpImgStringText, Op_StringText}, {kOpImgBlendFile, Op_BlendFile},
};

}  // namespace

// Until this has run, the opcodes above are not bound to their handlers.
void OpsImgBuf_Install() { Vm_RegisterOps(kOps, std::size(kOps)); }
