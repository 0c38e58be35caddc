// The media area's picture, painted by the window with cairo on whatever
// display GTK runs on.
#pragma once

#include <cairo.h>
#include <gst/gst.h>

// Paints `picture` (BGRx, or null for none) into an area of `width` x
// `height` at the display's `scale`: fitted whole in its shape, centred on
// whole screen pixels, black around it. A picture of the area's size in
// screen pixels (190 x 152 at scale 2) is copied pixel for pixel.
void PaintAreaPicture(cairo_t* cairo, int width, int height, int scale, GstSample* picture);
