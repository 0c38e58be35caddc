# The Windows program as users get it: a zip of wxVelmora.exe (stripped),
# the licences and a short read-me, made by `cmake --build . --target zip`.
set(windows_zip ${CMAKE_BINARY_DIR}/wxVelmora-${PROJECT_VERSION}-windows-x86_64.zip)
add_custom_command(OUTPUT ${windows_zip}
    COMMAND ${CMAKE_COMMAND} -E rm -rf zip ${windows_zip}
    COMMAND ${CMAKE_COMMAND} -E make_directory zip/wxVelmora
    COMMAND ${CMAKE_STRIP} -o zip/wxVelmora/wxVelmora.exe $<TARGET_FILE:wxVelmora>
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/LICENSE zip/wxVelmora/LICENSE.txt
    COMMAND ${CMAKE_COMMAND} -E copy ${WXVELMORA_MSW_TOOLKIT}/wxWidgets-licence.txt
            zip/wxVelmora/wxWidgets-licence.txt
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/windows/README.txt
            zip/wxVelmora/README.txt
    COMMAND ${CMAKE_COMMAND} -E chdir zip ${CMAKE_COMMAND} -E tar cf ${windows_zip} --format=zip
            wxVelmora
    DEPENDS wxVelmora ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/windows/README.txt
    VERBATIM)
add_custom_target(zip ALL DEPENDS ${windows_zip})
