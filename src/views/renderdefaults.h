#pragma once

// How the widget programs render by default, set before the application
// object is made. Most machines without a GPU draw Qt Quick through Mesa's
// software OpenGL; measured there, drawing each window on the main thread
// (the "basic" render loop) and rasterising on one thread costs less
// processor time than a render thread per window and a pool of rasteriser
// threads, for windows that redraw at most 30 times a second. Variables
// the user has set are left as they are.
namespace RenderDefaults
{
void apply();
}
