# What only the GTK port needs: the toolkit's GTK 3 build and the media
# control's engine on GStreamer (src/gtk/engine), which the application tunes
# at start-up; the fonts read ahead, GTK
# styling, what screen readers read through ATK and the file chooser's quick
# answer; the player's confinement, and what GTK's image loaders and input
# method need of it.
find_package(wxWidgets REQUIRED COMPONENTS media core base)
# The toolkit as one interface target, as on Windows (windows/toolkit.cmake).
add_library(wxwidgets_gtk INTERFACE)
target_include_directories(wxwidgets_gtk SYSTEM INTERFACE ${wxWidgets_INCLUDE_DIRS})
target_compile_definitions(wxwidgets_gtk INTERFACE ${wxWidgets_DEFINITIONS}
    $<$<CONFIG:Debug>:${wxWidgets_DEFINITIONS_DEBUG}>)
separate_arguments(wx_cxx_flags UNIX_COMMAND "${wxWidgets_CXX_FLAGS}")
target_compile_options(wxwidgets_gtk INTERFACE ${wx_cxx_flags})
target_link_libraries(wxwidgets_gtk INTERFACE ${wxWidgets_LIBRARIES})
find_package(PkgConfig REQUIRED)
pkg_check_modules(GSTREAMER REQUIRED IMPORTED_TARGET gstreamer-1.0)
# The engine's halves hand raw buffers to each other through GStreamer's
# application source and sink; the window reads the pictures' format with
# GStreamer's video library.
pkg_check_modules(GSTREAMER_PARTS REQUIRED IMPORTED_TARGET gstreamer-base-1.0
                  gstreamer-video-1.0 gstreamer-app-1.0)
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
target_sources(wxvelmora_ui PRIVATE
    src/gtk/accessibility.cpp
    src/gtk/accessible_actions.cpp
    src/gtk/confinement.cpp
    src/gtk/fonts.cpp
    src/gtk/image_loaders.cpp
    src/gtk/input_method.cpp
    src/gtk/widgets.cpp
    src/gtk/refusals.cpp
    src/gtk/styling.cpp
    src/gtk/title_bar.cpp
    src/gtk/file_chooser.cpp)
target_link_libraries(wxvelmora_ui PUBLIC wxwidgets_gtk PkgConfig::GSTREAMER PkgConfig::GTK3)

# The decoding half, and the processes it runs in, see neither the toolkit
# nor GTK: GStreamer and the C library only.
add_library(wxvelmora_decoder STATIC
    src/gtk/decoder/decoder.cpp
    src/gtk/decoder/file_source.cpp
    src/gtk/decoder/decoder_process.cpp
    src/gtk/decoder/requests.cpp
    src/gtk/decoder/decoder_confinement.cpp
    src/gtk/decoder/descriptors.cpp)
target_link_libraries(wxvelmora_decoder PUBLIC wxvelmora_messages PkgConfig::GSTREAMER
                      PkgConfig::GSTREAMER_PARTS)
# The rest of the engine: the backend the control talks to, its side of the
# decoder processes, the output half,
# the media area's painting and the start-up tuning. Found by the toolkit
# through its class information, and named by nothing: as objects, not in a
# static library, so that the linker keeps the backend.
add_library(wxvelmora_engine OBJECT
    src/engine/decoder_link.cpp
    src/gtk/engine/backend.cpp
    src/gtk/engine/decoder_client.cpp
    src/gtk/engine/output.cpp
    src/gtk/engine/area_picture.cpp
    src/gtk/engine/media_engine.cpp)
target_include_directories(wxvelmora_engine PRIVATE src)
# The one crossing: the window's side links the decoding half, since the
# decoder server is forked from the player itself before it has a thread.
target_link_libraries(wxvelmora_engine PRIVATE wxwidgets_gtk PkgConfig::GTK3 wxvelmora_messages
                      wxvelmora_decoder)
target_sources(wxvelmora_ui INTERFACE $<TARGET_OBJECTS:wxvelmora_engine>)
target_link_libraries(wxvelmora_ui PUBLIC wxvelmora_decoder)
