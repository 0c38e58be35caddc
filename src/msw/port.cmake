# What only the Windows port needs: the toolkit's static Windows port
# (windows/toolkit.cmake), the media control's two engines and what screen
# readers read through MSAA.
include(windows/toolkit.cmake)
target_link_libraries(wxvelmora_ui PUBLIC wxwidgets_msw)
target_sources(wxvelmora_ui PRIVATE src/msw/accessibility.cpp)

# The engines are found by the toolkit through their class information, and
# nothing names them: as objects, not in a static library, so that the linker
# keeps them. The window's side of the Media Foundation engine starts the
# decoder program and sees nothing of it but engine/messages.h.
add_library(wxvelmora_engines OBJECT
    src/engine/decoder_link.cpp
    src/msw/engine/backend.cpp
    src/msw/engine/decoder_client.cpp
    src/msw/engine/decoder_confinement.cpp
    src/msw/engine/decoder_launch.cpp
    src/msw/engine/output.cpp
    src/msw/engine/spare_decoder.cpp
    src/msw/directshow_backend.cpp)
target_include_directories(wxvelmora_engines PRIVATE src)
target_link_libraries(wxvelmora_engines PRIVATE wxwidgets_msw wxvelmora_messages)
target_sources(wxvelmora_ui INTERFACE $<TARGET_OBJECTS:wxvelmora_engines>)
# GUIDs only: DirectShow is loaded at run time.
target_link_libraries(wxvelmora_ui PUBLIC strmiids)

# The decoding half, in a program of its own beside wxVelmora.exe, started
# for each file: Media Foundation and the C++ library only, no toolkit and
# nothing of the window (src/msw/decoder).
add_library(wxvelmora_decoder STATIC
    src/msw/decoder/decoder.cpp
    src/msw/decoder/file_source.cpp
    src/msw/decoder/decoder_process.cpp)
target_link_libraries(wxvelmora_decoder PUBLIC wxvelmora_messages mfplat mfreadwrite mfuuid
                      ole32)
add_executable(wxvelmora_decoder_program src/msw/decoder/main.cpp)
set_target_properties(wxvelmora_decoder_program PROPERTIES OUTPUT_NAME wxVelmora-decoder)
target_link_libraries(wxvelmora_decoder_program PRIVATE wxvelmora_decoder)
add_dependencies(wxvelmora_engines wxvelmora_decoder_program)
