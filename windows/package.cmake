# The Windows program as users get it: with its resources (icon, version,
# manifest), as a zip of wxVelmora.exe and its decoder program (stripped), the licences and a short
# read-me (the portable form), and as an installer.
include(windows/resources.cmake)
target_link_libraries(wxVelmora PRIVATE wxvelmora_resources)

set(windows_zip ${CMAKE_BINARY_DIR}/wxVelmora-${PROJECT_VERSION}-windows-x86_64.zip)
add_custom_command(OUTPUT ${windows_zip}
    COMMAND ${CMAKE_COMMAND} -E rm -rf zip ${windows_zip}
    COMMAND ${CMAKE_COMMAND} -E make_directory zip/wxVelmora
    COMMAND ${CMAKE_STRIP} -o zip/wxVelmora/wxVelmora.exe $<TARGET_FILE:wxVelmora>
    COMMAND ${CMAKE_STRIP} -o zip/wxVelmora/wxVelmora-decoder.exe
            $<TARGET_FILE:wxvelmora_decoder_program>
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/LICENSE zip/wxVelmora/LICENSE.txt
    COMMAND ${CMAKE_COMMAND} -E copy ${WXVELMORA_MSW_TOOLKIT}/wxWidgets-licence.txt
            zip/wxVelmora/wxWidgets-licence.txt
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/windows/README.txt
            zip/wxVelmora/README.txt
    COMMAND ${CMAKE_COMMAND} -E chdir zip ${CMAKE_COMMAND} -E tar cf ${windows_zip} --format=zip
            wxVelmora
    DEPENDS wxVelmora wxvelmora_decoder_program ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/windows/README.txt
    VERBATIM)
add_custom_target(zip ALL DEPENDS ${windows_zip})

# The installer (windows/wxVelmora.wxs), built by wixl from the zip's files:
# `wxvelmora_msi(target file version)` makes `file` for `version` in
# `target`; the tests make one of a later version to see it upgrade the
# first. The zip's files are made by the zip target alone: a second rule for
# them in another target would run beside it in a parallel build.
find_program(WIXL wixl REQUIRED)
function(wxvelmora_msi target msi version)
    # wixl finds the files in the folder it runs in.
    set(files ${msi}.files)
    add_custom_command(OUTPUT ${msi}
        COMMAND ${CMAKE_COMMAND} -E copy_directory zip/wxVelmora ${files}
        COMMAND ${CMAKE_COMMAND} -E copy wxVelmora.ico ${files}
        COMMAND ${CMAKE_COMMAND} -E chdir ${files}
                ${WIXL} --arch x64 --define Version=${version}
                --define Publisher=${WXVELMORA_PUBLISHER} --define Description=${PROJECT_DESCRIPTION}
                --output ${msi} ${PROJECT_SOURCE_DIR}/windows/wxVelmora.wxs
        DEPENDS ${CMAKE_BINARY_DIR}/zip/wxVelmora/wxVelmora.exe
                ${PROJECT_SOURCE_DIR}/windows/wxVelmora.wxs
        WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
        VERBATIM)
    add_custom_target(${target} ALL DEPENDS ${msi})
    add_dependencies(${target} zip)
endfunction()
set(windows_msi ${CMAKE_BINARY_DIR}/wxVelmora-${PROJECT_VERSION}-x86_64.msi)
wxvelmora_msi(msi ${windows_msi} ${PROJECT_VERSION})
