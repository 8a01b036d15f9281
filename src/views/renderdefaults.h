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

// Whether this machine draws OpenGL in software: no GPU device node can be
// opened (/dev/dri, or NVIDIA's own /dev/nvidia0), or Mesa is told to.
bool openGlIsSoftware();

// For the desktop widgets, before the first window: on a machine whose
// OpenGL is software, Qt Quick's own software renderer instead. It paints
// with QPainter and sends X only the part of a window that changed, where
// software OpenGL redraws and sends the whole window for every frame (a
// word sweep repaints one line, not the widget). A renderer the user chose
// (QT_QUICK_BACKEND, QSG_RHI_BACKEND) is kept.
void preferSoftwareRendererWithoutGpu();
}
