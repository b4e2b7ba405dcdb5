# The X11 driver, included by the window layer's CMakeLists: its sources and the libraries
# it links: xcb with its MIT-SHM, Present, XFixes, RandR, RENDER and XKB extensions, and
# xkbcommon-x11 for the keymap. No Xlib, GL or SDL.
target_sources(platform_windowing PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/randr_refresh.cpp
    ${CMAKE_CURRENT_LIST_DIR}/x11_backend.cpp
    ${CMAKE_CURRENT_LIST_DIR}/x11_connection.cpp
    ${CMAKE_CURRENT_LIST_DIR}/x11_desktop_scale.cpp
    ${CMAKE_CURRENT_LIST_DIR}/x11_driver.cpp
    ${CMAKE_CURRENT_LIST_DIR}/x11_errors.cpp
    ${CMAKE_CURRENT_LIST_DIR}/x11_fallback_backend.cpp
    ${CMAKE_CURRENT_LIST_DIR}/x11_hints.cpp
    ${CMAKE_CURRENT_LIST_DIR}/x11_image_backend.cpp
    ${CMAKE_CURRENT_LIST_DIR}/x11_keyboard.cpp
    ${CMAKE_CURRENT_LIST_DIR}/x11_server_scale.cpp
    ${CMAKE_CURRENT_LIST_DIR}/x11_window.cpp
    ${CMAKE_CURRENT_LIST_DIR}/x11_window_manager.cpp)
target_include_directories(platform_windowing PRIVATE ${CMAKE_CURRENT_LIST_DIR})

find_package(PkgConfig REQUIRED)
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET
    xcb xcb-present xcb-randr xcb-render xcb-shm xcb-xfixes xcb-xkb xkbcommon-x11)
target_link_libraries(platform_windowing PRIVATE PkgConfig::XCB)
