#!/usr/bin/env bash
# scripts/check-layers on the real tree and on copies of it: the tree passes;
# a planted upward include, a sideways include between siblings and a file
# straight in core/ each fail with the file and line named. A downward include
# and an include inside one library pass. A hook table written outside the
# composition root fails with the file and line named; reading one, and the
# composition root writing one, pass.
set -euo pipefail
root="$1"
check="$root/scripts/check-layers"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*"; exit 1; }

"$check" "$root" >"$work/out" || { cat "$work/out"; fail "the tree itself has upward includes"; }

# A small copy of the layered folders (headers and sources only).
copy="$work/tree"
mkdir -p "$copy"
for d in platform core graphics sound battle scene text ui screens battle_view versus; do
  [ -d "$root/$d" ] && cp -r "$root/$d" "$copy/"
done
"$check" "$copy" >/dev/null || fail "the copy does not pass"

# plant FILE LINE-TEXT EXPECT: appends the line, expects EXPECT in the output
# (a failure) or, with EXPECT "-", a pass.
plant() {
  local file="$1" text="$2" expect="$3"
  cp "$copy/$file" "$work/saved"
  printf '%s\n' "$text" >>"$copy/$file"
  local line
  line="$(wc -l <"$copy/$file")"
  if "$check" "$copy" >"$work/out" 2>&1; then
    [ "$expect" = "-" ] || fail "$file: '$text' was not reported"
  else
    [ "$expect" != "-" ] || { cat "$work/out"; fail "$file: '$text' was reported"; }
    grep -qF "$file:$line: includes $expect" "$work/out" || { cat "$work/out"; fail "$file:$line not named"; }
  fi
  cp "$work/saved" "$copy/$file"
}

plant graphics/gcache.cpp '#include "scene/spr_store.h"' "scene/spr_store.h"
plant core/base/sys_util.cpp '#include "core/vm/vm_value.h"' "core/vm/vm_value.h"
plant scene/spr_store.h '#include "core/app/sys_session.h"' "core/app/sys_session.h"
plant core/vm/vm_frame.cpp '#include "graphics/gfx_device.h"' "graphics/gfx_device.h"   # siblings
plant text/glyph_draw.cpp '  #  include "ui/ui_services.h"' "ui/ui_services.h"
plant text/glyph_draw.cpp '#include "scene/spr_store.h"' "-"
plant screens/scr_services.cpp '#include "versus/vs_services.h"' "-"   # one library
plant core/app/app_main.cpp '#include "screens/scr_services.h"' "-"

# plant_write FILE LINE-TEXT EXPECT: as plant, for writes of hook tables
# (EXPECT "x" a failure, "-" a pass).
plant_write() {
  local file="$1" text="$2" expect="$3"
  cp "$copy/$file" "$work/saved"
  printf '%s\n' "$text" >>"$copy/$file"
  local line
  line="$(wc -l <"$copy/$file")"
  if "$check" "$copy" >"$work/out" 2>&1; then
    [ "$expect" = "-" ] || fail "$file: '$text' was not reported"
  else
    [ "$expect" != "-" ] || { cat "$work/out"; fail "$file: '$text' was reported"; }
    grep -qF "$file:$line: writes a hook table outside the composition root" "$work/out" ||
      { cat "$work/out"; fail "$file:$line not named"; }
  fi
  cp "$work/saved" "$copy/$file"
}

plant_write scene/spr_store.cpp '  g_VmServices.showLayer = nullptr;' x
plant_write text/glyph_draw.cpp '  DrawList_Hooks().drawGlyphOutlined = nullptr;' x
plant_write text/msgwin_window.cpp '  Spr_Services().referrerDrop[kSprRefWidget] = nullptr;' x
plant_write core/app/input_route.cpp '  EngineHooks& h = g_EngineHooks;' x
plant_write scene/gfx_front.cpp '  Gfx_SetDeviceHooks(GfxDeviceHooks{});' x
plant_write core/app/sys_session.cpp '  g_EngineHooks.msgWinDestroy = nullptr;  // wired twice' x
plant_write scene/gfx_render.cpp '  const DxRenderHooks& h = Dx_RenderHooks();' -
plant_write core/app/win_main.cpp '  if (g_EngineHooks.inpOnKey == nullptr) return;' -
plant_write core/app/app_wiring.cpp '  g_VmServices.showLayer = nullptr;' -

echo '#pragma once' >"$copy/core/stray.h"
if "$check" "$copy" >"$work/out" 2>&1; then fail "a file straight in core/ passed"; fi
grep -qF "core/stray.h" "$work/out" || fail "core/stray.h not named"
echo "check-layers: ok"
