# Where `cmake --install` (and `make install`) puts the programs and the files
# around them. Folders follow GNUInstallDirs, relative to the install prefix.
include(GNUInstallDirs)

install(TARGETS velmoc velmoc-legacy velmoc-play velmoc-check velmoc-lsp
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install(FILES ${CMAKE_SOURCE_DIR}/docs/velmoc.1 ${CMAKE_SOURCE_DIR}/docs/velmoc-legacy.1
              ${CMAKE_SOURCE_DIR}/docs/velmoc-play.1 ${CMAKE_SOURCE_DIR}/docs/velmoc-check.1
              ${CMAKE_SOURCE_DIR}/docs/velmoc-lsp.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The README, the documents of docs/ and the example songs with their sample.
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}
        FILES_MATCHING PATTERN "*.md")
install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# Editor support, where the tree has it: the vim files (with the linter file
# that ALE finds there) go where vim looks for system-wide plug-ins, the VS
# Code extension and the Neovim lines beside the documents.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/contrib/vim/
        DESTINATION ${CMAKE_INSTALL_DATADIR}/vim/vimfiles OPTIONAL
        PATTERN README.md EXCLUDE)
# Its README would be a stray file among vim's own: it goes with the documents.
install(FILES ${CMAKE_SOURCE_DIR}/contrib/vim/README.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/contrib/vim OPTIONAL)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/contrib/vscode
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/contrib OPTIONAL)
# The lines that start velmoc-lsp from Neovim, to be copied into its folders.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/contrib/neovim
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/contrib OPTIONAL)

# One completion file serves the programs; bash-completion loads a
# command's completion from the file of its name, so it is installed under
# each name.
install(FILES ${CMAKE_SOURCE_DIR}/contrib/bash-completion/velmoc
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${CMAKE_SOURCE_DIR}/contrib/bash-completion/velmoc
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME velmoc-legacy)
install(FILES ${CMAKE_SOURCE_DIR}/contrib/bash-completion/velmoc
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME velmoc-play)
foreach(program velmoc-check velmoc-lsp)
  install(FILES ${CMAKE_SOURCE_DIR}/contrib/bash-completion/velmoc
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
          RENAME ${program})
endforeach()

# The sound driver's source, for a game that links its compiled songs with
# the driver itself (docs/driver.md tells how).
install(DIRECTORY ${CMAKE_SOURCE_DIR}/driver/ DESTINATION ${CMAKE_INSTALL_DATADIR}/velmoc/driver
        FILES_MATCHING PATTERN "*.s" PATTERN "*.inc" PATTERN "*.cfg")
