/*
 * Implements a GStreamer source element over an already open descriptor. MakeFileSource creates
 * the element and gives it the descriptor; GstBaseSrc then drives it through the callbacks set in
 * file_source_class_init, asking for the size and having buffers filled at byte offsets. Reads use
 * pread, so they neither depend on the descriptor's file position nor move it.
 */
#include "file_source.h"

#include <gst/base/gstbasesrc.h>
#include <gst/gst.h>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
struct FileSource
{
    // Must stay first: GObject treats a pointer to the instance as a pointer to its parent, and Fd
    // casts back the same way.
    GstBaseSrc parent;
    int fd;
};
struct FileSourceClass
{
    GstBaseSrcClass parent;
};
GType file_source_get_type();
G_DEFINE_TYPE(FileSource, file_source, GST_TYPE_BASE_SRC)

GstStaticPadTemplate sourcePad =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);

int Fd(GstBaseSrc* source)
{
    return reinterpret_cast<FileSource*>(source)->fd;
}

gboolean IsSeekable(GstBaseSrc*)
{
    return TRUE;
}

gboolean GetSize(GstBaseSrc* source, guint64* size)
{
    struct stat info;
    // Only a regular file's st_size is its length; for anything else the size is reported as
    // unknown.
    if (fstat(Fd(source), &info) != 0 || !S_ISREG(info.st_mode))
    {
        return FALSE;
    }
    *size = static_cast<guint64>(info.st_size);
    return TRUE;
}

GstFlowReturn Fill(GstBaseSrc* source, guint64 offset, guint length, GstBuffer* buffer)
{
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_WRITE))
    {
        return GST_FLOW_ERROR;
    }
    size_t done = 0;
    // One pread may return less than asked, so it repeats until the buffer is full or the file
    // ends. With 10000 bytes in the file, a request for 4096 at 8192 gets 1808, then 0; the buffer
    // is cut to 1808 and its end offset is 10000.
    while (done < length)
    {
        const ssize_t got =
            pread(Fd(source), map.data + done, length - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
        {
            continue;
        }
        if (got < 0)
        {
            gst_buffer_unmap(buffer, &map);
            GST_ELEMENT_ERROR(source, RESOURCE, READ, (nullptr), ("pread failed"));
            return GST_FLOW_ERROR;
        }
        if (got == 0)
        {
            break;
        }
        done += static_cast<size_t>(got);
    }
    gst_buffer_unmap(buffer, &map);
    if (done == 0)
    {
        return GST_FLOW_EOS;
    }
    gst_buffer_resize(buffer, 0, static_cast<gssize>(done));
    GST_BUFFER_OFFSET(buffer) = offset;
    GST_BUFFER_OFFSET_END(buffer) = offset + done;
    return GST_FLOW_OK;
}

void file_source_init(FileSource* self)
{
    self->fd = -1;
    gst_base_src_set_format(GST_BASE_SRC(self), GST_FORMAT_BYTES);
}

void file_source_class_init(FileSourceClass* klass)
{
    GstElementClass* element = GST_ELEMENT_CLASS(klass);
    gst_element_class_set_static_metadata(element, "File descriptor source", "Source/File",
                                          "Reads a file from a descriptor, anywhere in it",
                                          "wxVelmora");
    gst_element_class_add_static_pad_template(element, &sourcePad);
    GstBaseSrcClass* base = GST_BASE_SRC_CLASS(klass);
    base->is_seekable = IsSeekable;
    base->get_size = GetSize;
    base->fill = Fill;
}
} // namespace

namespace engine
{
GstElement* MakeFileSource(int fd)
{
    auto* source = static_cast<FileSource*>(g_object_new(file_source_get_type(), nullptr));
    // Nothing in this element closes the descriptor, so it has to stay open for as long as the
    // element may read.
    source->fd = fd;
    return GST_ELEMENT(source);
}
} // namespace engine
