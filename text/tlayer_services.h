#pragma once
// Joins the text layers to the components that call them through hook tables:
// the engine start and stop (core/sys_session.h), the renderer's per-frame
// work (scene/gfx_render.h), the interpreter's reveal hooks
// (core/vm_services.h) and the message window's text-layer services
// (text/msgwin_services.h). Called once by the program's start-up code, before
// the engine starts; tests call it to run the real layers behind those tables.
void Txt_InstallServices();
