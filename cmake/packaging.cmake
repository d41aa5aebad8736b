# What `cmake --install` puts where, and the Debian package CPack builds from it.

include(GNUInstallDirs)

set(zorvi_programs zorvi zorvi-export)
set(zorvi_man_pages ${PROJECT_SOURCE_DIR}/man/zorvi.1 ${PROJECT_SOURCE_DIR}/man/zorvi-export.1)
if(TARGET zorvi-align)
  list(APPEND zorvi_programs zorvi-align)
  # The package test reports a program without its page; the install itself goes on.
  if(EXISTS ${PROJECT_SOURCE_DIR}/src/align_cli/zorvi-align.1)
    list(APPEND zorvi_man_pages ${PROJECT_SOURCE_DIR}/src/align_cli/zorvi-align.1)
  endif()
endif()

install(TARGETS ${zorvi_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${zorvi_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)

# zorvi opens the MPI library by its soname only when a launcher started it, so no linker
# records that need: the package depends by name on the package that ships that file, and
# recommends the launcher.
set(zorvi_mpi_package libmpich12)
find_program(ZORVI_DPKG_QUERY dpkg-query)
if(ZORVI_DPKG_QUERY)
  execute_process(COMMAND ${ZORVI_DPKG_QUERY} -S "${ZORVI_MPI_LIBRARY}"
                  OUTPUT_VARIABLE zorvi_mpi_owner ERROR_QUIET)
  if(zorvi_mpi_owner MATCHES "^([a-z0-9][a-z0-9+.-]*)[:,]")
    set(zorvi_mpi_package "${CMAKE_MATCH_1}")
  endif()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zorvi)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Zorvi developers")
set(CPACK_PACKAGE_CONTACT "Zorvi developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "multiple sequence aligner on an LCS backbone, refined by gap-shift operators")
set(CPACK_PACKAGE_DESCRIPTION
    "Zorvi aligns the sequences of a FASTA file: it derives their common LCS backbone, lines the
sequences up on it and refines the alignment with gap-shift operators, as one process or as
MPI ranks. zorvi-align writes the alignment as aligned FASTA, Clustal, Stockholm, PHYLIP or
an HTML page; zorvi writes its own report, which zorvi-export converts.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Zorvi developers")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${zorvi_mpi_package}")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS mpich)
# The libraries the programs are linked against (C and C++ runtime, zlib) come from the
# binaries themselves.
find_program(ZORVI_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(ZORVI_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
include(CPack)
