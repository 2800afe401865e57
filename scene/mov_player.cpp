// Movies (see mov_player.h).
//
// [1] the host the library borrows from
// [2] movie objects
// [3] the list and the library
// [4] opening
// [5] every movie
// [6] screen movies
#include "scene/mov_player.h"

#include <cmath>
#include <cstdlib>
#include <mutex>
#include <string>

#include "core/base/arc_pack.h"
#include "core/base/cfg_settings.h"
#include "core/base/file_layer.h"
#include "graphics/gfx_blend.h"
#include "graphics/gfx_device.h"
#include "platform/gpu_device.h"
#include "platform/plat_fs.h"
#include "platform/plat_movie.h"
#include "platform/plat_time.h"
#include "scene/spr_factory.h"
#include "sound/snd_movie.h"

// Plays movies through a separately loaded library and keeps each opened one in a doubly linked
// list headed by g_MovieList. Opening finds a loose file or a pack entry and hands it to the
// library together with the Host() callbacks for clock, textures and sound; only a movie that
// opened is linked. From then on UpdateFrame fetches the texture and notices the end, while the
// Mov_ functions walk the list for volume, mute, pause and device changes. A non-null quad marks a
// screen movie, which is drawn, waited for and freed here. The library must be loaded before an
// open can succeed.
MovieObject g_MovieList;

// ============================================================================
// [1] the host the library borrows from
// ============================================================================
namespace {

// Reaches the library only through Host(), so a change counts from the next call that passes the
// host.
uint32_t g_FrameWaitMs = 0;
bool g_MoviesMuted = false;

// The engine's millisecond clock widened to microseconds without its wrap.
uint64_t NowUs(void*) {
  // The lock covers the whole read and update, since two callers mixing their steps of last and
  // total would count a span twice or lose it.
  static std::mutex lock;
  static bool started = false;
  static uint32_t last = 0;
  static uint64_t total = 0;
  std::lock_guard<std::mutex> guard(lock);
  const uint32_t now = Plat_GetTicks();
  if (!started) {
    started = true;
    last = now;
  }
  // The unsigned 32-bit difference stays right across one wrap: last 0xFFFFFFF0 and now 0x10 give
  // 32 ms, so 32000 is added. The first call returns 0, and two calls must lie less than 2^32 ms
  // (about 49 days) apart.
  total += uint64_t{now - last} * 1000u;
  last = now;
  return total;
}

// Smallest power of two not below v, so 640 gives 1024 and 512 stays 512; zero or less gives 1.
// Doubling stops at 2^24, which keeps the shift from overflowing.
int32_t NextPow2(int32_t v) {
  int32_t p = 1;
  while (p < v && p < (1 << 24)) p <<= 1;
  return p;
}

// Returns null on failure, leaving texW and texH untouched. On success they may exceed the picture
// size, and the caller owns one reference, given back through ReleaseTexture.
void* CreateTexture(void*, int32_t w, int32_t h, int32_t* texW, int32_t* texH) {
  CGpuDevice* dev = g_Renderer.device;
  if (!dev || w <= 0 || h <= 0) return nullptr;
  GpuCaps caps{};
  if (Gpu_Failed(dev->GetDeviceCaps(&caps))) return nullptr;
  int32_t tw = w, th = h;
  if (caps.textureCaps & GPUPTEXTURECAPS_POW2) {
    tw = NextPow2(w);
    th = NextPow2(h);
  }
  // Squaring comes after the rounding so that both limits hold: 640 x 480 becomes 1024 x 512, then
  // 1024 x 1024. The size check below has to see this final size.
  if (caps.textureCaps & GPUPTEXTURECAPS_SQUAREONLY) tw = th = tw > th ? tw : th;
  if (tw > caps.maxTextureWidth || th > caps.maxTextureHeight) return nullptr;
  // Managed: the texture keeps its pixels over a device reset and can be
  // written directly.
  CGpuTexture* t = nullptr;
  if (Gpu_Failed(dev->CreateTexture(tw, th, 1, 0, GPUFMT_A8R8G8B8, GPUPOOL_MANAGED, &t)) || !t) return nullptr;
  *texW = tw;
  *texH = th;
  return t;
}

// Locks the whole of level 0. Returns 0 on failure with bits and pitch unwritten; a successful
// lock must be paired with UnlockTexture.
int LockTexture(void*, void* texture, uint8_t** bits, int32_t* pitch) {
  GpuLockedRect r{};
  if (Gpu_Failed(static_cast<CGpuTexture*>(texture)->LockRect(0, &r, nullptr, 0))) return 0;
  *bits = static_cast<uint8_t*>(r.bits);
  *pitch = r.pitch;
  return 1;
}
void UnlockTexture(void*, void* texture) { static_cast<CGpuTexture*>(texture)->UnlockRect(0); }
void ReleaseTexture(void*, void* texture) { static_cast<CGpuTexture*>(texture)->Release(); }

// The returned sound goes through the library as an untyped pointer and comes back as s in the
// calls below, which cast it to SndMovieSound again.
void* AudioOpen(void*, uint32_t rate, uint32_t channels) { return Snd_OpenMovieSound(rate, channels); }
uint32_t AudioWrite(void*, void* s, const int16_t* frames, uint32_t count) {
  return Snd_MovieSoundWrite(static_cast<SndMovieSound*>(s), frames, count);
}
void AudioPlay(void*, void* s, int on) { Snd_MovieSoundPlay(static_cast<SndMovieSound*>(s), on != 0); }
void AudioFlush(void*, void* s) { Snd_MovieSoundFlush(static_cast<SndMovieSound*>(s)); }
void AudioVolume(void*, void* s, int32_t v) { Snd_MovieSoundVolume(static_cast<SndMovieSound*>(s), v); }
void AudioClose(void*, void* s) { Snd_CloseMovieSound(static_cast<SndMovieSound*>(s)); }

// One static table refilled at every call, so its address stays valid for the life of the program
// and it carries the current g_FrameWaitMs.
const VsMovieHost& Host() {
  static VsMovieHost h;
  h.abiVersion = VSMOV_ABI_VERSION;
  h.ctx = nullptr;
  h.nowUs = NowUs;
  h.frameWaitMs = g_FrameWaitMs;
  h.createTexture = CreateTexture;
  h.lockTexture = LockTexture;
  h.unlockTexture = UnlockTexture;
  h.releaseTexture = ReleaseTexture;
  h.audioOpen = AudioOpen;
  h.audioWrite = AudioWrite;
  h.audioPlay = AudioPlay;
  h.audioFlush = AudioFlush;
  h.audioVolume = AudioVolume;
  h.audioClose = AudioClose;
  return h;
}

// A pack's open file for the library: it reads the entry's bytes from its
// own thread and closes the file when it is done with the movie.
struct PackReader {
  PlatFile* file;
  std::mutex lock;
};

// Seek and read share the file's single position, so the lock must span both. Returns the bytes
// actually read, which may be fewer than count, or -1 on failure. The range check keeps the cast
// from turning a huge position negative.
int64_t PackReadAt(void* ctx, uint64_t position, void* buffer, uint32_t count) {
  auto* r = static_cast<PackReader*>(ctx);
  std::lock_guard<std::mutex> guard(r->lock);
  if (position > static_cast<uint64_t>(INT64_MAX)) return -1;
  if (PlatFs_Seek(r->file, static_cast<int64_t>(position), PlatFsWhence::kBegin) < 0) return -1;
  size_t got = 0;
  if (!PlatFs_Read(r->file, buffer, count, &got)) return -1;
  return static_cast<int64_t>(got);
}

// Frees the reader along with its mutex, so no PackReadAt on the same ctx may be running or
// follow.
void PackClose(void* ctx) {
  auto* r = static_cast<PackReader*>(ctx);
  PlatFs_Close(r->file);
  delete r;
}

// The create entry is null while no library is loaded, which is what Open and Mov_LibraryLoaded
// test.
const PlatMovieApi& Api() { return Plat_MovieApi(); }

// A pack entry: the handle's file goes to the library, the record is freed.
VsMovie* CreateFromPackEntry(FileHandle* fh, const char* packName, VsMovieInfo* info) {
  const int64_t size = PlatFs_Size(fh->system);
  auto* r = new (std::nothrow) PackReader;
  if (!r || size < 0) {
    delete r;
    File_Close(fh);
    return nullptr;
  }
  r->file = fh->system;
  // Copied out now because File_Close frees the record.
  const uint64_t offset = fh->baseOffset, length = fh->size;
  // Detaching the file first keeps File_Close from closing it under the reader, which owns it from
  // here until PackClose.
  fh->system = nullptr;
  File_Close(fh);
  VsMovieReader reader{r, static_cast<uint64_t>(size), PackReadAt, PackClose};
  return Api().createFromReader(&Host(), packName, &reader, offset, length, info, 1);
}

}  // namespace

// ============================================================================
// [2] movie objects
// ============================================================================
MovieObject::MovieObject() = default;

// Also works for a movie that was never linked, as when NewMovie drops one whose open failed. The
// quad comes from calloc, hence free rather than delete.
MovieObject::~MovieObject() {
  if (prev) prev->next = next;
  if (next) next->prev = prev;
  prev = next = nullptr;
  std::free(quad);
  quad = nullptr;
  if (handle && Api().destroy) Api().destroy(handle);
  handle = nullptr;
}

bool MovieObject::Open(const char* path, bool loopIt) {
  const PlatMovieApi& api = Api();
  if (!api.create || !api.createFromReader || !path || !*path) return false;
  if (std::char_traits<char>::length(path) >= kFilePathMax) return false;
  VsMovieInfo got{};
  VsMovie* h = nullptr;
  const std::string defaultPack = File_GetProgramFolder() + "movie.dat";
  // Success here can mean a loose file or an entry of the pack; inPack tells which.
  if (FileHandle* fh = File_OpenInPack(path, defaultPack.c_str())) {
    if (fh->inPack) {
      h = CreateFromPackEntry(fh, "movie.dat", &got);
    } else {
      // A loose file is opened by the library itself from its real path, so this handle served
      // only to find it.
      File_Close(fh);
      std::string real;
      if (File_ResolvePath(path, true, &real)) h = api.create(&Host(), real.c_str(), &got, 1);
    }
  } else {
    // Not loose and not in "movie.dat": the pack the directory names.
    std::string pack;
    FileHandle* entry = Arc_FindPack(path, &pack) ? File_OpenInPack(path, pack.c_str()) : nullptr;
    if (entry && entry->inPack)
      h = CreateFromPackEntry(entry, File_BaseName(pack.c_str()), &got);
    else
      File_Close(entry);
  }
  if (!h) return false;
  handle = h;
  info = got;
  // Needs the handle set just above, and passes on the volume and mute state that NewMovie stored
  // before opening.
  ApplyVolume();
  loop = loopIt ? 1 : 0;
  api.setPosition(handle, 0);
  return true;
}

// The texture is fetched before the end check, so the call that finds a non-looping movie over
// still returns a picture; the next call returns null.
CGpuTexture* MovieObject::UpdateFrame() {
  if (!handle || !active) return nullptr;
  auto* t = static_cast<CGpuTexture*>(Api().currentTexture(handle));
  if (Api().getPosition(handle) >= info.length) {
    if (loop)
      Api().setPosition(handle, 0);
    else
      active = 0;
  }
  return t;
}

double MovieObject::GetPosition() const { return handle ? Api().getPosition(handle) : 0.0; }

void MovieObject::SetVolume(int32_t hundredths) {
  volume = hundredths;
  ApplyVolume();
}

void MovieObject::ApplyVolume() {
  // The wanted volume stays in its field while muted, so unmuting only has to apply it again.
  if (handle) Api().setVolume(handle, muted ? -10000 : volume);
}

void MovieObject::Pause(bool on) {
  if (!handle) return;
  if (on) {
    // A second pause must not run on, or it would overwrite the saved position.
    if (paused) return;
    Api().stop(handle);
    savedPos = Api().getPosition(handle);
    paused = 1;
  } else {
    if (!paused) return;
    paused = 0;
    // Playback resumes from the saved position, so the seek comes before play.
    Api().setPosition(handle, savedPos);
    Api().play(handle);
  }
}

// Stops playback and notes the position before the library prepares for the reset;
// OnDeviceRestored relies on savedPos.
void MovieObject::OnDeviceLost() {
  if (!handle) return;
  Api().stop(handle);
  // A paused movie already remembers where it stopped.
  if (!paused) savedPos = Api().getPosition(handle);
  Api().preRestore(handle, &Host());
}

void MovieObject::OnDeviceRestored() {
  if (!handle) return;
  Api().restore(handle, &Host());
  ApplyVolume();
  Api().setPosition(handle, savedPos);
  // A paused movie gets its position back but stays stopped until Pause(false).
  if (!paused) Api().play(handle);
}

// ============================================================================
// [3] the list and the library
// ============================================================================
namespace {

// The head acts as the predecessor of the first movie, so the destructor can unlink any movie
// without a special case. Walks therefore run from newest to oldest.
void PushFront(MovieObject* m) {
  m->prev = &g_MovieList;
  m->next = g_MovieList.next;
  if (g_MovieList.next) g_MovieList.next->prev = m;
  g_MovieList.next = m;
}

template <typename F>
void ForEach(F f) {
  // The next link is read before f runs, so f may delete the movie it is given, but not the one
  // after it.
  for (MovieObject* m = g_MovieList.next; m;) {
    MovieObject* next = m->next;
    f(m);
    m = next;
  }
}

MovieObject* NewMovie(const char* path, bool loop) {
  auto* m = new (std::nothrow) MovieObject;
  if (!m) return nullptr;
  // Volume and mute are set before Open, which applies them as soon as it has a handle.
  m->volume = Mov_VolumeToHundredths(g_MovieVolume);
  m->muted = g_MoviesMuted ? 1 : 0;
  if (!m->Open(path, loop)) {
    delete m;
    return nullptr;
  }
  PushFront(m);
  return m;
}

}  // namespace

bool Mov_LoadLibrary(const char* path) { return Plat_LoadMovieLibrary(path); }

// The objects stay listed because their owners may still hold them. With a null handle their
// methods do nothing, and their later deletion skips the library.
void Mov_FreeLibrary() {
  // Movies still listed lose their library side before the code goes.
  ForEach([](MovieObject* m) {
    if (m->handle && Api().destroy) Api().destroy(m->handle);
    m->handle = nullptr;
    m->active = 0;
  });
  Plat_FreeMovieLibrary();
}

bool Mov_LibraryLoaded() { return Api().create != nullptr; }

// ============================================================================
// [4] opening
// ============================================================================
MovieObject* Mov_OpenAsTexture(const char* name, int32_t* w, int32_t* h, int32_t* textureCount, int32_t* texW,
                               int32_t* texH, bool loop) {
  // Names come from definitions and scripts: only files inside the game folder.
  if (!Spr_IsSafeAssetName(name, kFilePathMax)) return nullptr;
  const std::string path = std::string("movie\\") + name;
  MovieObject* m = NewMovie(path.c_str(), loop);
  if (!m) return nullptr;
  const VsMovieInfo& i = m->info;
  if (w) *w = static_cast<int32_t>(i.width);
  if (h) *h = static_cast<int32_t>(i.height);
  if (textureCount) *textureCount = 1;
  // The texture holds the picture at (u scale, v scale) of its size.
  if (texW) *texW = i.uScale > 0 ? static_cast<int32_t>(std::lround(i.width / i.uScale)) : 0;
  // The scale is the share of the texture the picture fills: height 480 at scale 0.9375 gives 512.
  // A scale of zero or less reports 0 instead of dividing.
  if (texH) *texH = i.vScale > 0 ? static_cast<int32_t>(std::lround(i.height / i.vScale)) : 0;
  return m;
}

MovieObject* Mov_PlayScreenMovie(const char* name, int32_t x, int32_t y, int32_t w, int32_t h, bool loop) {
  if (!Spr_IsSafeAssetName(name, kFilePathMax)) return nullptr;
  // Allocated zeroed and before the movie, so running out of memory here leaves nothing to undo.
  auto* q = static_cast<ScreenQuad*>(std::calloc(1, sizeof(ScreenQuad)));
  if (!q) return nullptr;
  MovieObject* m = NewMovie(name, loop);
  if (!m) {
    std::free(q);
    return nullptr;
  }
  const VsMovieInfo& i = m->info;
  q->movieWidth = static_cast<int32_t>(i.width);
  q->movieHeight = static_cast<int32_t>(i.height);
  q->one = 1;
  q->textureWidth = i.uScale > 0 ? static_cast<int32_t>(std::lround(i.width / i.uScale)) : 0;
  q->textureHeight = i.vScale > 0 ? static_cast<int32_t>(std::lround(i.height / i.vScale)) : 0;
  if (w == 0) w = q->movieWidth;
  if (h == 0) h = q->movieHeight;
  if (x >= kScreenWidth) x = (kScreenWidth - q->movieWidth) / 2;
  if (y >= kScreenHeight) y = (kScreenHeight - q->movieHeight) / 2;
  const float l = float(x), t = float(y), r = float(x) + float(w), b = float(y) + float(h);
  const float us = i.uScale, vs = i.vScale;
  // This corner order is what the two-triangle strip in Mov_DrawScreenMovie expects; the texture
  // coordinates stop at the scales, leaving out the unused part of the texture.
  const float xs[4] = {l, r, l, r}, ys[4] = {t, t, b, b}, u[4] = {0, us, 0, us}, v[4] = {0, 0, vs, vs};
  for (int c = 0; c < 4; ++c) {
    q->x[c] = xs[c];
    q->y[c] = ys[c];
    q->u[c] = u[c];
    q->v[c] = v[c];
  }
  // The movie owns the quad from here and its destructor frees it.
  m->quad = q;
  return m;
}

void Mov_Destroy(MovieObject* movie) { delete movie; }

// ============================================================================
// [5] every movie
// ============================================================================
int32_t Mov_VolumeToHundredths(int32_t v) {
  if (v <= 0) return -10000;
  if (v >= 10000) return 0;
  // Truncation goes toward zero: 5000 gives -602.06, so -602, and 1 gives -8000.
  const double db = std::trunc(2000.0 * std::log10(static_cast<double>(v) / 10000.0));
  return db < -10000 ? -10000 : static_cast<int32_t>(db);
}

void Mov_SetVolume(MovieObject* movie, int32_t v) {
  const int32_t h = Mov_VolumeToHundredths(v);
  if (movie) {
    movie->SetVolume(h);
    return;
  }
  // Reaches only movies already listed; later ones take their volume from g_MovieVolume in
  // NewMovie.
  ForEach([h](MovieObject* m) { m->SetVolume(h); });
}

void Mov_SetMuted(bool on) {
  // Remembered for NewMovie, so movies opened later start in the same state.
  g_MoviesMuted = on;
  ForEach([on](MovieObject* m) {
    m->muted = on ? 1 : 0;
    m->ApplyVolume();
  });
}

void Mov_PauseAll(bool on) {
  ForEach([on](MovieObject* m) { m->Pause(on); });
}

void Mov_OnDeviceLost() {
  ForEach([](MovieObject* m) { m->OnDeviceLost(); });
}

void Mov_OnDeviceRestored() {
  ForEach([](MovieObject* m) { m->OnDeviceRestored(); });
}

// ============================================================================
// [6] screen movies
// ============================================================================
void Mov_DrawScreenMovie() {
  ForEach([](MovieObject* m) {
    // Runs for sprite movies too, before the quad test, so their end or rewind is noticed even
    // when no sprite draws them.
    CGpuTexture* t = m->UpdateFrame();
    if (!m->quad || !t || !g_Renderer.device) return;
    Gfx_SetBlendMode(0);
    Gfx_SetTexture(t);
    SpriteVertex v[4];
    for (int c = 0; c < 4; ++c) {
      float x = m->quad->x[c], y = m->quad->y[c];
      Gfx_MapPoint(&x, &y);
      // The half pixel comes off after Gfx_MapPoint, so it is half a pixel of the mapped
      // coordinates: 100 becomes 99.5.
      v[c] = SpriteVertex{x - 0.5f, y - 0.5f, 0.0f, 1.0f, 0xFFFFFFFFu, 0, m->quad->u[c], m->quad->v[c]};
    }
    g_Renderer.device->DrawPrimitiveUP(GPUPT_TRIANGLESTRIP, 2, v, sizeof(SpriteVertex));
  });
}

// True for an empty list. UpdateFrame is what clears active at the end, so a wait on this must
// keep drawing; a looping screen movie keeps it false.
bool Mov_ScreenMoviesDone() {
  for (MovieObject* m = g_MovieList.next; m; m = m->next)
    if (m->quad && m->active) return false;
  return true;
}

// Any pointer still held to a screen movie dangles afterwards; sprite movies stay listed.
void Mov_FreeScreenMovies() {
  ForEach([](MovieObject* m) {
    if (m->quad) delete m;
  });
}

int32_t Mov_Count() {
  int32_t n = 0;
  for (MovieObject* m = g_MovieList.next; m; m = m->next) ++n;
  return n;
}

void Mov_SetFrameWait(uint32_t ms) { g_FrameWaitMs = ms; }
