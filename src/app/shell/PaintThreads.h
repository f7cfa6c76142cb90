#pragma once

// The raster paint engine shares a tall gradient fill (a scroll bar's groove, for one) out among
// worker threads, which it starts the first time it needs them. Starting them on the main thread
// holds up the window's first frame; this starts them from the calling thread instead, by making
// such a fill in an image of its own. Any thread, once the application object exists.
namespace PaintThreads {

void start();

} // namespace PaintThreads
