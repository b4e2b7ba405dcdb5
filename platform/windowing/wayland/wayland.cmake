# The Wayland driver, included by the window layer's CMakeLists: its sources, the client
# code of the protocols it speaks beyond the core (generated from wayland-protocols' descriptions),
# and the libraries it links: libwayland-client and xkbcommon. No libwayland-cursor (the cursor
# theme's files are read here, and the arrow where no theme has one is ours), no GL, EGL, SDL or
# libdecor: the title bar is ours (title_bar/).
target_sources(platform_windowing PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/built_in_arrow.cpp
    ${CMAKE_CURRENT_LIST_DIR}/configure_size.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cursor_theme.cpp
    ${CMAKE_CURRENT_LIST_DIR}/key_repeat.cpp
    ${CMAKE_CURRENT_LIST_DIR}/wayland_backend.cpp
    ${CMAKE_CURRENT_LIST_DIR}/wayland_connection.cpp
    ${CMAKE_CURRENT_LIST_DIR}/wayland_driver.cpp
    ${CMAKE_CURRENT_LIST_DIR}/wayland_frame.cpp
    ${CMAKE_CURRENT_LIST_DIR}/wayland_input.cpp
    ${CMAKE_CURRENT_LIST_DIR}/wayland_picture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/wayland_window.cpp
    ${CMAKE_CURRENT_LIST_DIR}/xcursor_file.cpp)

pkg_get_variable(WAYLAND_PROTOCOLS_DIR wayland-protocols pkgdatadir)
pkg_get_variable(WAYLAND_SCANNER wayland-scanner wayland_scanner)
if(NOT WAYLAND_PROTOCOLS_DIR OR NOT WAYLAND_SCANNER)
    message(FATAL_ERROR "wayland-protocols and wayland-scanner are needed (Debian: wayland-protocols, libwayland-bin)")
endif()

# Generates the client header and code of a protocol, from its folder in wayland-protocols:
# xdg-shell (windows), wp_presentation (when the compositor showed a frame), wp_viewporter (the
# compositor scales a buffer to the window), xdg-decoration (the compositor draws the title bar)
# and wp_fractional_scale (the scale our own title bar is drawn at, between whole ones).
function(generate_wayland_protocol folder name)
    set(xml ${WAYLAND_PROTOCOLS_DIR}/${folder}/${name}.xml)
    set(header ${CMAKE_CURRENT_BINARY_DIR}/${name}-client.h)
    set(code ${CMAKE_CURRENT_BINARY_DIR}/${name}-protocol.c)
    add_custom_command(
        OUTPUT ${header} ${code}
        COMMAND ${WAYLAND_SCANNER} client-header ${xml} ${header}
        COMMAND ${WAYLAND_SCANNER} private-code ${xml} ${code}
        DEPENDS ${xml}
        COMMENT "Generating the ${name} client code")
    target_sources(platform_windowing PRIVATE ${header} ${code})
endfunction()
generate_wayland_protocol(stable/xdg-shell xdg-shell)
generate_wayland_protocol(stable/presentation-time presentation-time)
generate_wayland_protocol(stable/viewporter viewporter)
generate_wayland_protocol(unstable/xdg-decoration xdg-decoration-unstable-v1)
generate_wayland_protocol(staging/fractional-scale fractional-scale-v1)

pkg_check_modules(WAYLAND REQUIRED IMPORTED_TARGET wayland-client)
target_link_libraries(platform_windowing PRIVATE PkgConfig::WAYLAND)

