#pragma once

// How the widget programs render by default, set up before the application
// object is made (apply() arranges what needs the application object for
// when it is made).
//
// Most machines without a GPU draw Qt Quick through Mesa's software OpenGL;
// measured there, drawing each window on the main thread (the "basic" render
// loop) and rasterising on one thread costs less processor time than a
// render thread per window and a pool of rasteriser threads, for windows
// that redraw at most 30 times a second. With the basic loop, the windows are
// paced by the views' frame clock (FrameTimeline::paceWindows): their glides,
// fades and timelines change in the same frames, at most one a tick.
// Variables the user has set are left as they are.
namespace RenderDefaults
{
void apply();
}
