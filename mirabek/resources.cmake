# Mirabek's pictures and help pages, compiled into the program, and its desktop installation.
# Included from Mirabek's CMakeLists.txt (and by the help test); defines functions only.
include_guard(GLOBAL)

set(MIRABEK_SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR})
set(MIRABEK_HELP_DIR ${PROJECT_SOURCE_DIR}/help/mirabek)

# mirabek_add_resources(TARGET): the help book (mirabek/MirabekHelp.h) and the resources
# :/mirabek/mirabek.svg, :/mirabek/icons/<name>.svg and qrc:/help/mirabek/<page>.html.
function(mirabek_add_resources target)
    target_sources(${target} PRIVATE ${MIRABEK_SOURCE_DIR}/MirabekHelp.cpp)
    set(icons
        conv-hiragana conv-katakana conv-fullwidth conv-halfwidth conv-lower conv-upper
        conv-html-escape conv-html-unescape conv-url-escape conv-url-unescape conv-kana-fullwidth
        document-new document-open document-save edit-cut edit-copy edit-paste edit-undo)
    list(TRANSFORM icons PREPEND ${MIRABEK_SOURCE_DIR}/icons/)
    list(TRANSFORM icons APPEND .svg)
    qt_add_resources(${target} mirabek_pictures PREFIX /mirabek BASE ${MIRABEK_SOURCE_DIR}
        FILES ${MIRABEK_SOURCE_DIR}/mirabek.svg ${icons})
    set(pages index commands conversions files settings)
    list(TRANSFORM pages PREPEND ${MIRABEK_HELP_DIR}/)
    list(TRANSFORM pages APPEND .html)
    qt_add_resources(${target} mirabek_help PREFIX /help/mirabek BASE ${MIRABEK_HELP_DIR} FILES ${pages})
endfunction()

# mirabek_install(TARGET): the program, its desktop entry and its icon, as Pavlune's are installed.
function(mirabek_install target)
    kestrino_install_desktop_program(${target} ${MIRABEK_SOURCE_DIR}/mirabek.desktop ${MIRABEK_SOURCE_DIR}/mirabek.svg)
endfunction()
