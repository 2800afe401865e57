#pragma once
// The composition root: the only code that fills the hook and service tables
// of the layers below (see core/app/app_wiring.cpp). The start-up calls them
// through Sys_InstallComponents; tests call the ones their fixture needs.

// The interpreter's services (g_VmServices) to the message window's
// neighbours that exist: sprites, sound, widgets, system screens, battle.
void App_WireVmServices();
// The sprite store's and the animation's graphic hooks to the graphic cache.
void App_WireGraphicCache();
// The glyph atlas to the graphics front end (start, stop, commit, device
// loss) and to the renderer's glyph bands.
void App_WireGlyphAtlas();
// The graphics front end to the engine start and stop, the window's device
// and presentation hooks and the frame driver (commit, sprites); the glyph
// atlas (App_WireGlyphAtlas); the motion timelines' battle sound.
void App_WireGraphics();
// The text layers to the engine start and stop (and their own services:
// Txt_InstallServices).
void App_WireTextLayers();
// The backlog to the interpreter, the input routing and the engine start and
// stop; the backlog level's built-in programs and the battle to the backlog.
void App_WireBacklog();
// The weather, the 3D particles and the frame overlay to the renderer's
// per-frame work and bands, the graphics front end, the frame driver's
// overlay wait, the motion timelines' camera nodes and the engine stop.
void App_WireEffects();
// The sound front end to the movie player's mute; a load's music and looping
// effects to what the sound instructions recorded.
void App_WireSound();
// The movie playback to the engine start and stop, the window's pause and
// repaint, the full-screen movie wait, the input routing's movie stop, the
// sprite factory and store (movie sprites), the renderer (their textures)
// and the device reset.
void App_WireMovies();
// The save snapshot to the script's own state (timelines, widgets, the flag
// word, the fonts), the resume after a load to the restored words, and the
// backlog's snapshot copies.
void App_WireSaveData();
// The image worker and buffers to the graphics front end's start and stop,
// the text layer's glyphs to the buffers' text, the save folder's thumbnail
// pages to their thumbnails.
void App_WireImageBuffers();
// The effect plug-in host to the transitions' plug-in seam, the scene's
// capture and tile drawing, the variable banks and the start-up's "module"
// registration.
void App_WirePlugins();
// The system screens to the frame: the pause overlay's scrolling line to the
// draw list's per-frame step.
void App_WireScreens();
// The hit regions, the cursor object, popup menus and key routes to the
// input routing, the renderer's per-frame work and overlays, the wipe's input
// region and the full-screen pointer clip.
void App_WireWidgets();
