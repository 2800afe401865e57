// Instruction group 0x0503 (see ops_movie.h).
#include "core/app/ops_movie.h"

#include <iterator>

#include "core/app/ops_sound.h"
#include "core/vm/vm_context.h"
#include "core/vm/vm_ops.h"
#include "platform/plat_time.h"
#include "scene/mov_player.h"
#include "screens/scr_services.h"
#include "sound/snd_services.h"

int Mov_OpenAndWait(const char* name) {
  MovieObject* m = Mov_PlayScreenMovie(name, 1024, 614, 0, 0, false);
  if (!m) return 0;
  // The first picture is waited for by the library's own (bounded) wait for
  // the picture due; then the clock has to move on from 0.
  m->UpdateFrame();
  for (uint32_t waited = 0; m->GetPosition() == 0.0 && waited < kMovStartWaitMs; waited += 10) Plat_Sleep(10);
  return 1;
}

namespace {

using Ip = const uint32_t*;

Ip PlayMovie(const VmInstr& in, bool stopMusic) {
  const char* name = nullptr;
  // An index past the table names no movie: nothing plays, nothing is recorded.
  const bool known = in.FileName(0, &name);
  if (stopMusic) {
    Snd_StopBgm();
    // The music is gone: a load must not bring it back, and the same track
    // played again afterwards must start.
    g_SavedBgm = 0;
  }
  const int opened = known && name && *name ? Mov_OpenAndWait(name) : 0;
  if (known && name) Sav_SetUnlockFlag(in.Raw(0));
  if (opened) *in.waitState = kWaitMovie;
  return in.Next();
}

Ip Op_MoviePlay(const VmInstr& in) { return PlayMovie(in, true); }

Ip Op_MoviePlayKeepMusic(const VmInstr& in) {
  int32_t keep = 0;
  if (!in.Value(1, &keep)) return nullptr;
  return PlayMovie(in, keep == 0);
}

Ip Op_MovieFree(const VmInstr& in) {
  Mov_FreeScreenMovies();
  *in.waitState = kWaitNone;
  return in.Next();
}

const VmOpEntry kOps[] = {
    {kOpMoviePlay, Op_MoviePlay},
    {kOpMoviePlayKeepMusic, Op_MoviePlayKeepMusic},
    {kOpMovieFree, Op_MovieFree},
};

}  // namespace

void OpsMovie_Install() { Vm_RegisterOps(kOps, std::size(kOps)); }
