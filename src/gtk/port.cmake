# What only the GTK port needs: the toolkit's GTK 3 build and GStreamer, which
# the application tunes at start-up; the media engine's video sink, the display
# backend's choice, GTK styling, what screen readers read through ATK and the
# file chooser's quick answer; the player's confinement.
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
# The media area's video sink is a base sink and a video sink to playback.
pkg_check_modules(GSTREAMER_SINKS REQUIRED IMPORTED_TARGET gstreamer-base-1.0 gstreamer-video-1.0)
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
target_sources(wxvelmora_windows PRIVATE
    src/gtk/accessibility.cpp
    src/gtk/confinement.cpp
    src/gtk/media_engine.cpp
    src/gtk/area_video_sink.cpp
    src/gtk/display_backend.cpp
    src/gtk/widgets.cpp
    src/gtk/styling.cpp
    src/gtk/file_chooser.cpp)
target_link_libraries(wxvelmora_windows PUBLIC wxwidgets_gtk PkgConfig::GSTREAMER PkgConfig::GTK3)
target_link_libraries(wxvelmora_windows PRIVATE PkgConfig::GSTREAMER_SINKS)
