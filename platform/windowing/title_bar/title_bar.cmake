# Our own title bar for Wayland windows where the compositor draws none: its layout and
# hit-testing, its title's text through FreeType, and its drawing. Knows nothing of Wayland, so
# that the tests can draw and hit-test it alone. No fontconfig.
target_sources(platform_windowing PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/frame_drawing.cpp
    ${CMAKE_CURRENT_LIST_DIR}/frame_layout.cpp
    ${CMAKE_CURRENT_LIST_DIR}/frame_pointer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/title_text.cpp)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
target_link_libraries(platform_windowing PRIVATE PkgConfig::FREETYPE)
