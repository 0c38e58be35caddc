# The program as Debian users get it. Installed layout: the program, its
# launcher entry, its AppStream metadata and the launcher's icon.
include(GNUInstallDirs)
set(WXVELMORA_APP_ID org.wxvelmora.wxVelmora)
install(TARGETS wxVelmora RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES data/${WXVELMORA_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES data/${WXVELMORA_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES data/${WXVELMORA_APP_ID}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The manual page and the Debian changelog, compressed as Debian ships them;
# the licence in the machine-readable copyright format.
foreach(page wxVelmora.1 changelog)
    add_custom_command(OUTPUT ${page}.gz
        COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/data/${page} > ${page}.gz
        DEPENDS data/${page})
endforeach()
add_custom_target(compressed_docs ALL DEPENDS wxVelmora.1.gz changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/wxVelmora.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_BINARY_DIR}/changelog.gz data/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/wxvelmora)
# Symbols go with CPACK_STRIP_FILES; the compiler's notes go here, as
# Debian's tools strip them.
install(CODE "execute_process(COMMAND ${CMAKE_STRIP} --remove-section=.comment
    --remove-section=.note \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/wxVelmora\")")

# The Debian package: `cpack -G DEB` in the build folder. Library
# dependencies are computed; the GStreamer plugins playback needs are named.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME wxvelmora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "wxVelmora developers <wxvelmora@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small media player for one file at a time")
set(CPACK_PACKAGE_DESCRIPTION "wxVelmora is a tiny desktop media player. In one small window you\n\
pick an audio or video file, see its full path, play, pause and stop it,\n\
and set its loudness with a slider; video shows in the window's small\n\
media area. It starts at once, keeps no settings and writes nothing.\n\
It plays what GStreamer decodes: Ogg Vorbis and Opus, FLAC, WAV, MP3,\n\
AAC, MP4, WebM, Matroska and more.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, \
gstreamer1.0-libav, gstreamer1.0-pulseaudio")
# What plays TV and camcorder recordings (MPEG-TS, M2TS), DVDs (MPEG-PS),
# AV1 and H.264 in FLV (the parsers and demuxers of the "bad" set) and
# Windows Media (the ASF demuxer of the "ugly" set). Recommended, as
# Debian's own players do (Totem, Clapper): apt installs them by default,
# and whoever keeps those sets off the machine can still install the player.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gstreamer1.0-plugins-bad, gstreamer1.0-plugins-ugly")
include(CPack)
