#pragma once
// Image buffers: 32-bit pictures in main memory that the script, the save
// screens and the battle screens compose step by step (load a file, paste
// buffers or files by a blend mode, draw Shift-JIS text, cut pieces out of
// graphics, paste back into a graphic, write a thumbnail page), and the image
// worker thread that runs the heavy steps off the main thread.
//
// Every buffer counts its operations queued to the worker. Whoever touches a
// buffer's pixels directly (free, the copies from and into graphics, the
// worker-side operations called directly) first waits until that count is 0,
// so a buffer is never read, written or freed under the worker.
//
// Pixels: a file buffer (kind 2) starts on the bordered block of its graphic
// cache entry, which other holders of the same file share; its first write
// gives it a private copy, so composing onto one buffer never changes another
// buffer or a later load of the same file. A blank buffer (kind 3) has its own
// unbordered block.
//
// Rectangles: pieces cut out of a graphic must lie inside it (refused
// otherwise); compositions, copies, text and pastes are clipped to both
// pictures. Sizes are capped at the decoders' limits.
//
// Graphics sits below text, so the glyph pictures come through ImgTextHooks
// (filled by the composition root); thumbnail page paths are resolved by the
// caller through ImgThumbHooks. Empty hooks answer "absent": no text is drawn,
// no thumbnail is written.
#include <cstdint>

struct GraphicCacheEntry;

inline constexpr int32_t kImgKindFile = 2;
inline constexpr int32_t kImgKindBlank = 3;

// Worker messages.
inline constexpr uint32_t kImgMsgQuit = 0x500;
inline constexpr uint32_t kImgMsgOp = 0x508;

// Operations of the worker packets.
enum ImgOpCode : int32_t {
  kImgOpCopy = 1,
  kImgOpSetPosition = 2,
  kImgOpMove = 3,
  kImgOpComposeFile = 4,
  kImgOpDrawText = 5,
  kImgOpWriteThumbnail = 6,
  kImgOpBlendFile = 7,
};

// Img_CopyPixels modes.
enum ImgCopyMode : int32_t {
  kImgCopyAll = 0,        // whole pixels
  kImgCopyColour = 1,     // blue, green, red; the target keeps its alpha
  kImgCopyAlpha = 2,      // alpha; the target keeps its colour
  kImgCopyAtSource = 3,   // whole pixels, into the target at the source's position
  kImgCopyFromTarget = 4, // whole pixels, from the source at the target's position
};

struct ImageBufferState;  // lock and pending count (img_buffer.cpp)

struct ImageBuffer {
  int32_t kind = 0;          // kImgKindFile or kImgKindBlank
  uint32_t blendCode = 0;    // how it is composed onto another (Img_Compose)
  int32_t key = 0;           // id key; 0 = not listed
  int32_t width = 0, height = 0;  // the part that is used
  GraphicCacheEntry* entry = nullptr;  // file buffers until their first write
  uint32_t* pixels = nullptr;          // block (bordered for file buffers)
  int32_t stride = 0;        // pixels per block row
  int32_t border = 0;        // 1: image pixel (x, y) is block pixel (x + 1, y + 1)
  int32_t imageWidth = 0, imageHeight = 0;  // the block's picture, without border
  int32_t x = 0, y = 0;      // where it lands on another buffer, a graphic or a thumbnail canvas
  int32_t alpha = 255;       // composition happens only above 0
  int32_t sourceX = 0, sourceY = 0;  // origin of the used part
  bool fromFile = false;     // loaded from a file or definition (no thumbnails)
  bool ownsPixels = false;   // pixels is this buffer's own block
  ImageBufferState* state = nullptr;
  ImageBuffer* prev = nullptr;
  ImageBuffer* next = nullptr;
};

// --- glyphs and thumbnails (filled by the composition root) -----------------
struct ImgTextHooks {
  // A font of the kind at a pixel size for one text; null: the glyph hook
  // renders with its default.
  void* (*createFont)(int32_t fontKind, int32_t size) = nullptr;
  void (*deleteFont)(void* font) = nullptr;
  // Coverage 0..255 of one character into size rows of width bytes (width =
  // size for a double-byte code, (size + 1) / 2 for a single byte), cleared
  // first. The prerendered font data serves it when it has the glyph. Called
  // from the worker thread; false when there is nothing to draw.
  bool (*glyph)(void* font, int32_t fontKind, int32_t size, uint16_t code, bool doubleWidth, uint8_t* coverage,
                int32_t width) = nullptr;
};
ImgTextHooks& Img_TextHooks();

struct ImgThumbHooks {
  // The real path of thumbnail page file number n (the save folder is made
  // when missing); false for a number without a page file.
  bool (*pagePath)(int32_t number, char* out, int32_t capacity) = nullptr;
  // The canvas size of the page files.
  void (*canvasSize)(int32_t* width, int32_t* height) = nullptr;
};
ImgThumbHooks& Img_ThumbHooks();

// --- life -------------------------------------------------------------------
// Empties the list and builds the multiply table (graphics start-up).
void Img_Init();
// Frees every listed buffer, each after its queued operations (graphics shut-down).
void Img_FreeAll();

// --- direct operations --------------------------------------------------------
// A buffer from a graphic definition or an image file ("name" without an
// extension tries .epa, .tga, .bmp); null on failure.
ImageBuffer* Img_LoadFile(const char* name, int32_t key);
// width x height zero pixels at (x, y); with a graphic, filled from its
// rectangle (x, y, width, height), which must lie inside it. Null when the
// size is out of range, the piece leaves the graphic or memory runs out.
ImageBuffer* Img_CreateBlank(const GraphicCacheEntry* graphic, int32_t x, int32_t y, int32_t width,
                             int32_t height, int32_t key);
ImageBuffer* Img_FindById(int32_t key);
// Waits for the queued operations, unlinks and frees the buffer.
void Img_Free(ImageBuffer* buffer);
void Img_SetPosition(ImageBuffer* buffer, int32_t x, int32_t y);
void Img_Move(ImageBuffer* buffer, int32_t dx, int32_t dy);
// Blank buffers only: the graphic's rectangle (x, y, buffer size), which must
// lie inside it, into the buffer at its source point; the buffer moves to (x, y).
bool Img_CopyFromGraphic(ImageBuffer* buffer, const GraphicCacheEntry* graphic, int32_t x, int32_t y);
// The buffer (source point, size) pasted into the graphic at its position,
// touched tiles uploaded. Refused for a shared entry (other sprites show it).
bool Img_DrawIntoGraphic(GraphicCacheEntry* graphic, ImageBuffer* buffer);
// The width x height pixels of the used part (row pitch pitchBytes), from
// the scene capture; the buffer's queued operations run first.
bool Img_WritePixels(ImageBuffer* buffer, const uint32_t* pixels, int32_t pitchBytes);

// The worker's operations, also callable directly (they wait for the
// buffers' queued operations first when not on the worker).
void Img_CopyPixels(ImageBuffer* target, ImageBuffer* source, int32_t mode);
void Img_Compose(ImageBuffer* target, ImageBuffer* source);
void Img_BlendAlpha(ImageBuffer* target, ImageBuffer* source, int32_t mode);
void Img_DrawText(ImageBuffer* buffer, const char* text, int32_t x, int32_t y, int32_t boxWidth, int32_t boxHeight,
                  int32_t pitch, int32_t linePitch, int32_t size, int32_t fontKind, uint32_t colour);
void Img_DrawGlyph(ImageBuffer* buffer, int32_t x, int32_t y, uint16_t code, uint32_t colour, void* font,
                   int32_t size, int32_t fontKind);
// The buffer from its source point into the canvas file at path (a canvas of
// canvasWidth x canvasHeight), at its position.
bool Img_WriteThumbnailFile(ImageBuffer* buffer, const char* path, int32_t canvasWidth, int32_t canvasHeight);
bool Img_WriteThumbnail(ImageBuffer* buffer, int32_t number);
// The used part written to a file: an optional header, then width x height
// pixels without border (1; 0 without pixels or when it cannot be written).
int Img_SavePixels(ImageBuffer* buffer, const char* path, const void* header, uint32_t headerSize);

// Waits until the buffer has no queued operation; at once when the worker
// is not running or on the worker itself.
void Img_WaitPending(ImageBuffer* buffer);
int32_t Img_PendingCount(ImageBuffer* buffer);

// --- queued operations (true when posted) --------------------------------------
bool Img_QueueCopy(ImageBuffer* target, ImageBuffer* source, int32_t mode);
bool Img_QueueSetPosition(ImageBuffer* buffer, int32_t x, int32_t y);
bool Img_QueueMove(ImageBuffer* buffer, int32_t dx, int32_t dy);
bool Img_QueueComposeFile(ImageBuffer* buffer, const char* name, int32_t x, int32_t y);
bool Img_QueueBlendFile(ImageBuffer* buffer, const char* name, int32_t x, int32_t y, int32_t mode);
// Nothing for a null text or one that begins with two zero bytes.
bool Img_QueueDrawText(ImageBuffer* buffer, const char* text, int32_t x, int32_t y, int32_t boxWidth,
                       int32_t boxHeight, int32_t pitch, int32_t linePitch, int32_t size, int32_t fontKind,
                       uint32_t colour);
// Refused for buffers loaded from files and numbers without a page file.
bool Img_QueueWriteThumbnail(ImageBuffer* buffer, int32_t number);

// --- worker ---------------------------------------------------------------------
bool Img_StartWorker();
// Posts the quit message, waits up to 3000 ms; operations still queued are
// dropped (their counts lowered).
void Img_StopWorker();
bool Img_WorkerRunning();
bool Img_PostOp(int32_t op, void* data, ImageBuffer* target, int32_t a, int32_t b, int32_t c, int32_t d,
                int32_t e, int32_t f, int32_t g, int32_t h, int32_t i);

// --- tests ------------------------------------------------------------------------
// Holds the worker before its next operation until released.
void Img_HoldWorkerForTest(bool hold);
// Operations the worker has finished since start-up.
uint64_t Img_WorkerOpsDone();
// Waits for a pending count that actually had to block (a direct access
// that met queued operations).
uint64_t Img_BlockedWaits();
// Listed buffers.
int32_t Img_ListedCount();
