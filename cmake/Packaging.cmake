# Installation of everything but the two programs (their rules stand next to
# their targets), and the Debian package:
#
#   cmake --install build [--prefix /usr]   installs tavo, tavo-run, the man
#                                           pages, the docs, the examples and
#                                           the editor files
#   cd build && cpack -G DEB                builds tavo_<version>_<arch>.deb
#
# Layout below the prefix:
#   bin/tavo, bin/tavo-run, bin/tavo-test, bin/tavo-lsp, bin/tavo-dap, bin/tavo-play
#   share/man/man1/tavo.1.gz, tavo-run.1.gz, tavo-test.1.gz, tavo-lsp.1.gz, tavo-dap.1.gz, tavo-play.1.gz
#   share/doc/tavo/            README.md, language.md, messages.md, editors.md, play.md, teaching.md, copyright
#                              (the LICENSE file) and changelog.gz
#   share/doc/tavo/examples/   the example programs with input and expected output, and the
#                              cases of some for tavo-test (examples/cases/)
#   share/vim/vimfiles/        the Vim files (Debian's Vim searches /usr/share/vim/vimfiles)
#   share/nvim/site/           the same for Neovim (it searches share/nvim/site of ~/.local and /usr)
#   share/tavo/editors/        the Vim files and the VS Code extension, to copy
#   share/tavo/play/           the page that tavo-play serves (with Debian's
#                              CodeMirror from /usr/share/javascript/codemirror)

include(GNUInstallDirs)

# Man pages and the changelog, compressed as Debian keeps them: the name of
# the file to install (SOURCE.gz in the build folder, or SOURCE itself
# without gzip) goes to OUT.
find_program(GZIP_EXECUTABLE gzip)
function(tavo_compressed source folder out)
  get_filename_component(name "${source}" NAME)
  if(GZIP_EXECUTABLE)
    set(compressed "${PROJECT_BINARY_DIR}/${folder}/${name}.gz")
    add_custom_command(OUTPUT "${compressed}"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${PROJECT_BINARY_DIR}/${folder}"
      COMMAND ${GZIP_EXECUTABLE} -9 -n -c "${source}" > "${compressed}"
      DEPENDS "${source}"
      COMMENT "Compressing ${name}"
      VERBATIM)
    set(${out} "${compressed}" PARENT_SCOPE)
  else()
    set(${out} "${source}" PARENT_SCOPE)
  endif()
endfunction()

set(tavo_installed_man_pages "")
set(tavo_man_pages tavo.1 tavo-run.1 tavo-lsp.1)
if(TARGET tavo-test)
  list(APPEND tavo_man_pages tavo-test.1)
endif()
if(TARGET tavo-dap)
  list(APPEND tavo_man_pages tavo-dap.1)
endif()
if(TARGET tavo-play)
  list(APPEND tavo_man_pages tavo-play.1)
endif()
foreach(page IN LISTS tavo_man_pages)
  tavo_compressed("${PROJECT_SOURCE_DIR}/man/${page}" man compressed)
  list(APPEND tavo_installed_man_pages "${compressed}")
endforeach()
install(FILES ${tavo_installed_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# Debian's changelog of a native package; its newest entry must be this version.
set(tavo_changelog "${PROJECT_SOURCE_DIR}/cmake/changelog")
file(STRINGS "${tavo_changelog}" tavo_changelog_head LIMIT_COUNT 1)
if(NOT tavo_changelog_head MATCHES "^tavo \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "cmake/changelog: the newest entry is not version ${PROJECT_VERSION}: ${tavo_changelog_head}")
endif()
tavo_compressed("${tavo_changelog}" doc tavo_installed_changelog)
add_custom_target(compressed_docs ALL DEPENDS ${tavo_installed_man_pages} ${tavo_installed_changelog})
install(FILES "${tavo_installed_changelog}" DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME changelog.gz)
install(FILES "${PROJECT_SOURCE_DIR}/LICENSE" DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)

# Documentation and examples.
install(FILES
  "${PROJECT_SOURCE_DIR}/README.md"
  "${PROJECT_SOURCE_DIR}/docs/language.md"
  "${PROJECT_SOURCE_DIR}/docs/messages.md"
  "${PROJECT_SOURCE_DIR}/docs/editors.md"
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
if(TARGET tavo-play)
  install(FILES "${PROJECT_SOURCE_DIR}/docs/play.md" DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
if(TARGET tavo-test)
  install(FILES "${PROJECT_SOURCE_DIR}/docs/teaching.md" DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
install(DIRECTORY "${PROJECT_SOURCE_DIR}/examples/"
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
  FILES_MATCHING PATTERN "*.TVS" PATTERN "*.in" PATTERN "*.out" PATTERN "*.screen" PATTERN "*.status")

# Editor support. Neovim finds share/nvim/site below its data folders, the
# user's (~/.local/share) as well as the system's (/usr/share); Debian's Vim
# finds /usr/share/vim/vimfiles, and below another prefix the one line of
# editors/README.md makes it find its vimfiles.
foreach(folder vim/vimfiles nvim/site)
  install(DIRECTORY "${PROJECT_SOURCE_DIR}/editors/vim/"
    DESTINATION ${CMAKE_INSTALL_DATADIR}/${folder}
    FILES_MATCHING PATTERN "*.vim")
endforeach()
install(DIRECTORY "${PROJECT_SOURCE_DIR}/editors/"
  DESTINATION ${CMAKE_INSTALL_DATADIR}/tavo/editors)

if(NOT TARGET tavo-run)
  message(WARNING "tavo-run is not built (libunicorn-dev missing): an installation or package "
                  "made from this build has no tavo-run")
endif()
if(NOT TARGET tavo-test)
  message(WARNING "tavo-test is not built (libunicorn-dev missing): an installation or package "
                  "made from this build has no tavo-test")
endif()
if(NOT TARGET tavo-lsp)
  message(WARNING "tavo-lsp is not built (nlohmann-json3-dev missing): an installation or package "
                  "made from this build has no tavo-lsp")
endif()
if(NOT TARGET tavo-dap)
  message(WARNING "tavo-dap is not built (libunicorn-dev or nlohmann-json3-dev missing): an installation or "
                  "package made from this build has no tavo-dap")
endif()

# The Debian package.
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "tavo")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "TAVO project")
# Whoever builds a package for others puts their own name and address here.
set(TAVO_PACKAGE_MAINTAINER "TAVO project <tavo@example.org>" CACHE STRING "Maintainer of the Debian package")
set(CPACK_PACKAGE_CONTACT "${TAVO_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "compiler for the TAVO teaching language, and a runner for its DOS programs")
set(CPACK_PACKAGE_DESCRIPTION
  "TAVO is a small Pascal-like teaching language whose only type is the signed
32-bit integer. tavo compiles a TAVO program into NASM source for a 16-bit
DOS .COM program; tavo-run runs such a program on this machine, without DOS.
tavo-test runs a teacher's test cases on one program or a whole class's,
with a verdict per case, the differences, and reports in HTML, CSV, JUnit
XML (for CI systems), TAP and JSON. tavo-lsp brings the compiler's
messages, names and help into editors that speak the Language Server
Protocol, and tavo-dap debugs programs in editors that speak the Debug
Adapter Protocol, from the source line down to the machine instruction;
tavo-play serves a page on which
programs are written, compiled, read beside their NASM source, run and
stepped through line by line. The package also holds the language
reference, the list of all messages, example programs with test cases, a
guide to grading a course's programs in CI, syntax highlighting for Vim and
VS Code and the VS Code extension's sources.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
set(CPACK_DEBIAN_PACKAGE_SECTION "devel")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
# nasm turns the compiler's output into the program; tavo-play's page uses
# Debian's CodeMirror.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "nasm")
if(TARGET tavo-play)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "nasm, libjs-codemirror")
endif()
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "dos2unix, vim | vim-tiny | vim-nox | vim-gtk3")
find_program(DPKG_SHLIBDEPS_EXECUTABLE dpkg-shlibdeps)
if(DPKG_SHLIBDEPS_EXECUTABLE)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CPACK_DEBIAN_PACKAGE_DEPENDS}, libc6, libstdc++6")
endif()
include(CPack)
