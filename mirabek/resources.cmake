# Mirabek's pictures and help pages, compiled into the program, and its desktop installation.
# Included from Mirabek's CMakeLists.txt (and by the help test); defines functions only.
include_guard(GLOBAL)

# mirabek_add_resources(TARGET): the help book (mirabek/MirabekHelp.h) and the resources
# :/mirabek/mirabek.svg, :/mirabek/icons/<name>.svg and qrc:/help/mirabek/<page>.html.
function(mirabek_add_resources target)
    # Folders found from this file, so the functions work wherever the file was first included.
    set(here ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
    cmake_path(GET here PARENT_PATH top)
    set(help ${top}/help/mirabek)
    target_sources(${target} PRIVATE ${here}/MirabekHelp.cpp)
    set(icons
        conv-hiragana conv-katakana conv-fullwidth conv-halfwidth conv-lower conv-upper
        conv-html-escape conv-html-unescape conv-url-escape conv-url-unescape conv-kana-fullwidth
        document-new document-open document-save edit-cut edit-copy edit-paste edit-undo)
    list(TRANSFORM icons PREPEND ${here}/icons/)
    list(TRANSFORM icons APPEND .svg)
    qt_add_resources(${target} mirabek_pictures PREFIX /mirabek BASE ${here}
        FILES ${here}/mirabek.svg ${icons})
    set(pages index commands conversions files settings)
    list(TRANSFORM pages PREPEND ${help}/)
    list(TRANSFORM pages APPEND .html)
    qt_add_resources(${target} mirabek_help PREFIX /help/mirabek BASE ${help} FILES ${pages})
endfunction()

# mirabek_install(TARGET): the program, its desktop entry and its icon, as Pavlune's are installed.
function(mirabek_install target)
    set(dir ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
    kestrino_install_desktop_program(${target} ${dir}/mirabek.desktop ${dir}/mirabek.svg)
endfunction()
