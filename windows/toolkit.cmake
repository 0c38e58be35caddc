# The toolkit's static Windows port as one interface target, wxwidgets_msw,
# from the wx-config of the folder windows/build-toolkit.sh prints.
set(WXVELMORA_MSW_TOOLKIT "" CACHE PATH
    "The toolkit's Windows port, as windows/build-toolkit.sh prints it")
set(wx_config ${WXVELMORA_MSW_TOOLKIT}/bin/wx-config)
if(NOT EXISTS ${wx_config})
    message(FATAL_ERROR "No toolkit for Windows at '${WXVELMORA_MSW_TOOLKIT}': "
                        "give -DWXVELMORA_MSW_TOOLKIT=\"$(windows/build-toolkit.sh)\"")
endif()
foreach(part cxxflags libs)
    set(arguments --static=yes --${part})
    if(part STREQUAL libs)
        list(APPEND arguments media,core,base)
    endif()
    execute_process(COMMAND ${wx_config} ${arguments}
        OUTPUT_VARIABLE wx_${part} OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(wx_${part} UNIX_COMMAND "${wx_${part}}")
endforeach()
add_library(wxwidgets_msw INTERFACE)
# The resource compiler reads the toolkit's resources from the same folders.
set(wx_msw_include_dirs)
foreach(flag ${wx_cxxflags})
    if(flag MATCHES "^-I(.*)")
        list(APPEND wx_msw_include_dirs ${CMAKE_MATCH_1})
        # The toolkit's headers are not the project's: their warnings are not ours.
        target_include_directories(wxwidgets_msw SYSTEM INTERFACE ${CMAKE_MATCH_1})
    else()
        target_compile_options(wxwidgets_msw INTERFACE ${flag})
    endif()
endforeach()
# A program is a window program or a console one by its own choice
# (add_executable's WIN32): the tests write to a console.
list(REMOVE_ITEM wx_libs -mwindows -Wl,--subsystem,windows)
target_link_libraries(wxwidgets_msw INTERFACE ${wx_libs})
