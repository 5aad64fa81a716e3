# kestrino_install_desktop_program(TARGET DESKTOP_FILE SVG_ICON): installs a program, its desktop
# entry and its scalable icon, named after the program so that the entry's Icon= finds it.
function(kestrino_install_desktop_program target desktopFile svgIcon)
    # Here, so that the folders are set in the scope of the caller's directory.
    include(GNUInstallDirs)
    install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES ${desktopFile} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${svgIcon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
            RENAME ${target}.svg)
endfunction()
