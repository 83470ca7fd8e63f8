# What `cmake --install` puts where, and the Debian package CPack makes of it. The programs find their data
# as ../share/xfrcont beside their own executable (src/platform/installed_paths.h), so the layout below is
# relative and the tree works under any prefix.

include(GNUInstallDirs)

set(XFRCONT_PROGRAMS xfrcont xfrcont-setup xfrcont-archive xfrcont-users xfrcont-defc xfrcont-sample)
install(TARGETS ${XFRCONT_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The installation data xfrcont-setup lays an office out from (definition sources it compiles, message
# catalogue, field texts, reference lists), read again by xfrcont-sample and xfrcont-defc.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/ DESTINATION ${CMAKE_INSTALL_DATADIR}/xfrcont)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/doc/ADMIN.md
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/xfrcont)

# One manual page per program, written in doc/man/ and compressed as Debian keeps them.
set(compressed_pages)
foreach(program IN LISTS XFRCONT_PROGRAMS)
  set(page ${PROJECT_SOURCE_DIR}/doc/man/${program}.1)
  set(compressed ${PROJECT_BINARY_DIR}/man/${program}.1.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND gzip -9 -n -c ${page} > ${compressed}
    DEPENDS ${page}
    COMMENT "Compressing the manual page of ${program}")
  list(APPEND compressed_pages ${compressed})
endforeach()
add_custom_target(xfr_manual_pages ALL DEPENDS ${compressed_pages})
install(FILES ${compressed_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME xfrcont)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "xfrcont developers <xfrcont@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "carries year-end accounting exports into income-tax returns")
set(CPACK_PACKAGE_DESCRIPTION "xfrcont reads the year-end export of the accounting program and fills each client's
income-tax return in the office's archive (an SQLite file or a PostgreSQL server), with a report of every
record. The package holds the programs, the installation data xfrcont-setup lays an office out from, the
manual pages and the administrator's guide.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The debugging symbols of a RelWithDebInfo build would make most of the package; offices do not need them.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# The libraries the programs link against, as dpkg-shlibdeps finds them in the binaries. The ODBC drivers
# are loaded by name at run time, so no link names them: the SQLite one reads the reference tables of an
# office on SQLite, the others serve the servers ServerConfig.ini may name.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsqliteodbc")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "odbc-postgresql")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "odbc-mariadb, tdsodbc, postgresql")
include(CPack)
