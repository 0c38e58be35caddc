# The program's resources (windows/wxVelmora.rc.in): the launcher's icon,
# made from the same picture as on Linux, version information from the
# project's version, and the manifest. Compiled by windres into one object
# that the program and its tests link, so that the tests run with the
# controls and the DPI handling users get.
set(WXVELMORA_PUBLISHER "wxVelmora developers")
set(WXVELMORA_COPYRIGHT "Copyright (c) 2026 wxVelmora developers")
if(PROJECT_VERSION_TWEAK STREQUAL "")
    set(PROJECT_VERSION_TWEAK 0)
endif()

find_program(RSVG_CONVERT rsvg-convert REQUIRED)
find_program(ICOTOOL icotool REQUIRED)
set(svg ${PROJECT_SOURCE_DIR}/data/org.wxvelmora.wxVelmora.svg)
# The sizes Explorer, the Start menu and the title bar ask for at 100 % to
# 200 %; the largest is kept PNG-compressed, as Windows Vista and later read it.
set(render)
set(icon_pictures)
foreach(size 16 20 24 32 40 48 64 256)
    list(APPEND render COMMAND ${RSVG_CONVERT} --width=${size} --height=${size}
                               --output=icon/${size}.png ${svg})
    if(NOT size EQUAL 256)
        list(APPEND icon_pictures icon/${size}.png)
    endif()
endforeach()
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/wxVelmora.ico
    COMMAND ${CMAKE_COMMAND} -E make_directory icon
    ${render}
    COMMAND ${ICOTOOL} --create --output=wxVelmora.ico ${icon_pictures} --raw=icon/256.png
    DEPENDS ${svg}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    VERBATIM)

configure_file(${PROJECT_SOURCE_DIR}/windows/wxVelmora.rc.in wxVelmora.rc @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/windows/wxVelmora.manifest.in wxVelmora.manifest @ONLY)
set(resources ${CMAKE_BINARY_DIR}/wxVelmora_resources.o)
list(TRANSFORM wx_msw_include_dirs PREPEND -I OUTPUT_VARIABLE resource_includes)
add_custom_command(OUTPUT ${resources}
    COMMAND ${CMAKE_RC_COMPILER} -I${CMAKE_BINARY_DIR} ${resource_includes} -O coff
            -i wxVelmora.rc -o ${resources}
    DEPENDS ${CMAKE_BINARY_DIR}/wxVelmora.rc ${CMAKE_BINARY_DIR}/wxVelmora.manifest
            ${CMAKE_BINARY_DIR}/wxVelmora.ico
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    VERBATIM)
add_custom_target(wxvelmora_resource_object DEPENDS ${resources})
add_library(wxvelmora_resources INTERFACE)
target_link_libraries(wxvelmora_resources INTERFACE ${resources})
add_dependencies(wxvelmora_resources wxvelmora_resource_object)
