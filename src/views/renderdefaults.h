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
#include <QByteArray>
#include <QStringList>

namespace RenderDefaults
{
void apply();

// Which platform plugin a program with X11 windows runs on: X11 (on a
// Wayland desktop, through Xwayland) whenever there is an X display, unless
// the user chose a platform (QT_QPA_PLATFORM, or -platform among
// `arguments`). Without an X display and without a choice there is nothing
// to run on.
enum class Platform { AsChosen, X11, NoDisplay };
Platform choosePlatform(const QStringList &arguments, const QByteArray &qpaPlatform,
                        const QByteArray &display);

// Before the application object: sets QT_QPA_PLATFORM by choosePlatform
// for this process. False when there is no X display; `program` then says
// so in one line on standard error.
bool preferX11(int argc, char **argv, const char *program);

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
} // namespace RenderDefaults
