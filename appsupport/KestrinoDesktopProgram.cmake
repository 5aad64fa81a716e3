# kestrino_install_desktop_program(TARGET DESKTOP_FILE SVG_ICON METAINFO_FILE): installs a
# program with its desktop entry, its icon in the hicolor theme (the SVG, and PNGs rendered from
# it at build time for desktops that do not scale SVGs) and its AppStream metainfo, all in the
# install component named after the program. The icon is named after the program so that the
# entry's Icon= finds it.
function(kestrino_install_desktop_program target desktopFile svgIcon metainfoFile)
    # Here, so that the folders are set in the scope of the caller's directory.
    include(GNUInstallDirs)
    find_program(KESTRINO_RSVG_CONVERT rsvg-convert REQUIRED)
    set(iconDir ${CMAKE_INSTALL_DATADIR}/icons/hicolor)

    install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${target})
    install(FILES ${desktopFile} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT ${target})
    install(FILES ${metainfoFile} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT ${target})
    install(FILES ${svgIcon} DESTINATION ${iconDir}/scalable/apps RENAME ${target}.svg COMPONENT ${target})

    set(pngs "")
    foreach(size 16 22 24 32 48 64 128 256)
        set(png ${CMAKE_CURRENT_BINARY_DIR}/icons/${size}x${size}/${target}.png)
        add_custom_command(
            OUTPUT ${png}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/icons/${size}x${size}
            COMMAND ${KESTRINO_RSVG_CONVERT} --width=${size} --height=${size} --output=${png} ${svgIcon}
            DEPENDS ${svgIcon}
            COMMENT "Rendering the ${size}x${size} icon of ${target}"
            VERBATIM)
        install(FILES ${png} DESTINATION ${iconDir}/${size}x${size}/apps COMPONENT ${target})
        list(APPEND pngs ${png})
    endforeach()
    add_custom_target(${target}_icons ALL DEPENDS ${pngs})
endfunction()
