# cmake --install (and make install): the program (with kelvo-mesh, which runs its mesh
# commands), its sample actor, its documents and its manual page, laid out as a Debian user
# expects under the prefix.
include(GNUInstallDirs)

# The program finds the sample at ../share/kelvo/sample from its own folder, so these two places
# are fixed whatever the GNU directory variables say.
install(TARGETS kelvo RUNTIME DESTINATION bin)
# kelvo runs it for the mesh commands from ../lib/kelvo; nobody needs it on the PATH.
install(TARGETS kelvo-mesh RUNTIME DESTINATION lib/kelvo)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/sample/ DESTINATION share/kelvo/sample)

# The documents keep the source tree's layout (README.md beside docs/), so that every link
# between them holds where they are installed too.
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/HACKING.md
        ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
# Every document of docs/ (the README links them all), the guide's key list and the pictures.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs
        FILES_MATCHING PATTERN "*.md" PATTERN "guide-shots.txt" PATTERN "kelvo.1")
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/images DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)

install(FILES ${PROJECT_SOURCE_DIR}/docs/kelvo.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
