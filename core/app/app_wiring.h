#pragma once
// The composition root: the only code that fills the hook and service tables
// (see core/app/app_wiring.cpp). The start-up calls App_WireComponents
// through Sys_InstallComponents; tests reset every table (App_ResetTables)
// and call the pieces they run.
// Each hook is filled by one function below, so they may be called in any
// order, and again.

// Every component that exists, joined to every table; then the instruction
// groups are registered.
void App_WireComponents();
// Every hook and service table back to its defaults ("absent").
void App_ResetTables();

// The interpreter's services (g_VmServices) to the sprites, the sound, the
// widgets, the system screens, the window and the battle.
void App_WireVmServices();
// The scene among itself: the sprite store to the animation players, the
// renderer and the timelines; the draw list to the renderer; the animations
// to the sprite factory and the sound; the timelines to the flash plane and
// the animation slots; the renderer to the draw list and the thumbnails'
// sprites.
void App_WireScene();
// The sprite store's and the animation's graphic hooks to the graphic cache.
void App_WireGraphicCache();
// The glyph atlas to the graphics front end (start, stop, commit), the
// renderer's glyph bands and the draw list's glyph nodes.
void App_WireGlyphAtlas();
// The device's reset to the owners of device textures (transition tiles,
// graphic cache, glyph atlas).
void App_WireDeviceReset();
// The graphics front end to the engine start and stop, the window's device
// and presentation hooks and the frame commit; the glyph atlas
// (App_WireGlyphAtlas) and the device reset (App_WireDeviceReset).
void App_WireGraphics();
// The motion timelines to the sound; the frame driver's timeline and quake waits and the engine start
// and stop to the script's timelines.
void App_WireTimelines();
// The transitions and screen effects to the frame driver and the graphics
// front end; the transitions to the glyphs they retire.
void App_WireTransitions();
// The hit regions, the cursor object, popup menus and key routes to the
// input routing; the widgets' per-frame work and overlays (menus, the
// cursor) to the renderer; the transitions to the wipe's input region, the
// widgets' input regions and the cursor; the full-screen pointer clip.
void App_WireWidgets();
// The text layers to the engine start and stop, the renderer's pre-work,
// the interpreter's reveal hooks and the message window's layers.
void App_WireTextLayers();
// The message window to the interpreter and the engine stop; its own needs:
// game time, backlog, voice, sprite store and draw list, opacity; the
// sprite store's widget referrer hook.
void App_WireMessageWindow();
// The message window's pictures on the sprite factories and the graphic
// cache (they need the graphics system up when the window is made).
void App_WireMessageWindowPictures();
// The backlog to the interpreter, the input routing and the engine start and
// stop; the battle and the entry buttons' built-in programs to the backlog.
void App_WireBacklog();
// The backlog's view pieces (text blocks, separators, window picture, draw
// group), the message layers it copies, the save switch and the voice table.
void App_WireBacklogView();
// The window procedure's input handlers and the controller (start, stop and
// the frame driver's poll) to the input routing.
void App_WireInput();
// Every receiver of the input routing (g_InputServices): the cursor, the
// widgets and hit regions, the choice list and button groups, the system
// screens, the battle and the skip key.
void App_WireInputReceivers();
// The built-in programs, the backlog level and the load to the interpreter,
// the input routing and the engine stop.
void App_WireBacklogLevel();
// The weather, the 3D particles and the frame overlay to the renderer's
// per-frame work and bands, the graphics front end, the frame driver's
// overlay wait, the motion timelines' camera nodes, the engine stop and the
// resume after a load.
void App_WireEffects();
// The sound front end to the movie player's mute; a load's music and looping
// effects to what the sound instructions recorded.
void App_WireSound();
// The movie playback to the engine start and stop, the window's pause and
// repaint, the full-screen movie wait, the input routing's movie stop, the
// sprite factory and store (movie sprites), the renderer (their textures)
// and the device reset.
void App_WireMovies();
// The save and load screens' questions to the confirm dialog, the quick save
// and quick load commands to the screens, the quick-load notice to the sprites.
void App_WireSaveScreens();
// The engine start's call stack and the engine stop's system data; the save
// snapshot to the script's own state (timelines, widgets, the flag word, the
// fonts); the resume after a load to the save slots and the restored words;
// the backlog's snapshot copies.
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
