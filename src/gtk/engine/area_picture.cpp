#include "area_picture.h"

#include <gst/video/video.h>

#include <algorithm>
#include <cmath>

void PaintAreaPicture(cairo_t* cairo, int width, int height, int scale, GstSample* picture)
{
    cairo_save(cairo);
    cairo_rectangle(cairo, 0, 0, width, height);
    cairo_set_source_rgb(cairo, 0, 0, 0);
    cairo_fill(cairo);
    GstVideoInfo info;
    GstVideoFrame frame;
    // Cairo's RGB24 is BGRx byte for byte on a little-endian machine.
    if (picture && G_BYTE_ORDER == G_LITTLE_ENDIAN &&
        gst_video_info_from_caps(&info, gst_sample_get_caps(picture)) &&
        GST_VIDEO_INFO_FORMAT(&info) == GST_VIDEO_FORMAT_BGRx &&
        gst_video_frame_map(&frame, &info, gst_sample_get_buffer(picture), GST_MAP_READ))
    {
        const int pictureWidth = GST_VIDEO_FRAME_WIDTH(&frame);
        const int pictureHeight = GST_VIDEO_FRAME_HEIGHT(&frame);
        const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
        if (stride == cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, pictureWidth))
        {
            cairo_surface_t* surface = cairo_image_surface_create_for_data(
                static_cast<unsigned char*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0)),
                CAIRO_FORMAT_RGB24, pictureWidth, pictureHeight, stride);
            // Placed in screen pixels, so that nothing is blurred by a
            // half-pixel offset.
            const int pixelsWide = width * scale, pixelsHigh = height * scale;
            const double fit = std::min(static_cast<double>(pixelsWide) / pictureWidth,
                                        static_cast<double>(pixelsHigh) / pictureHeight);
            const int drawnWidth = std::max(1, static_cast<int>(std::lround(pictureWidth * fit)));
            const int drawnHeight = std::max(1, static_cast<int>(std::lround(pictureHeight * fit)));
            cairo_scale(cairo, 1.0 / scale, 1.0 / scale);
            const int left = (pixelsWide - drawnWidth) / 2, top = (pixelsHigh - drawnHeight) / 2;
            cairo_translate(cairo, left, top);
            cairo_scale(cairo, static_cast<double>(drawnWidth) / pictureWidth,
                        static_cast<double>(drawnHeight) / pictureHeight);
            cairo_set_source_surface(cairo, surface, 0, 0);
            // The picture's edge pixels continue to its edge, rather than
            // fading into the black.
            cairo_pattern_set_extend(cairo_get_source(cairo), CAIRO_EXTEND_PAD);
            // Bilinear, as the video scaler does: cairo's "good" filter cost
            // 1080p playback 7 % more CPU, for a picture already small.
            cairo_pattern_set_filter(cairo_get_source(cairo), CAIRO_FILTER_BILINEAR);
            cairo_rectangle(cairo, 0, 0, pictureWidth, pictureHeight);
            cairo_fill(cairo);
            cairo_restore(cairo);
            // Nothing of cairo's may read the frame once it is unmapped.
            cairo_surface_finish(surface);
            cairo_surface_destroy(surface);
            gst_video_frame_unmap(&frame);
            return;
        }
        gst_video_frame_unmap(&frame);
    }
    cairo_restore(cairo);
}
