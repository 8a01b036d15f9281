#pragma once

class QThreadPool;

// The threads the programs' own background work runs on: decoding covers,
// making the cover's blurred images, parsing answers and now-playing lines.
//
// Kept apart from Qt's global pool, which the raster paint engine uses to
// split large fills of a frame: a program may limit that one (see cantorel's
// main) without a slow cover holding up a frame, and a frame's fills never
// wait behind a cover.
namespace BackgroundWork
{
QThreadPool *pool();
}
