# The Wayland driver, included by the window layer's CMakeLists: its sources, the client
# code of the protocols it speaks beyond the core (generated from wayland-protocols' descriptions),
# and the libraries it links: libwayland-client and -cursor, xkbcommon and libdecor. No GL, EGL
# or SDL.
target_sources(platform_windowing PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/configure_size.cpp
    ${CMAKE_CURRENT_LIST_DIR}/key_repeat.cpp
    ${CMAKE_CURRENT_LIST_DIR}/wayland_backend.cpp
    ${CMAKE_CURRENT_LIST_DIR}/wayland_connection.cpp
    ${CMAKE_CURRENT_LIST_DIR}/wayland_driver.cpp
    ${CMAKE_CURRENT_LIST_DIR}/wayland_input.cpp
    ${CMAKE_CURRENT_LIST_DIR}/wayland_window.cpp)

pkg_get_variable(WAYLAND_PROTOCOLS_DIR wayland-protocols pkgdatadir)
pkg_get_variable(WAYLAND_SCANNER wayland-scanner wayland_scanner)
if(NOT WAYLAND_PROTOCOLS_DIR OR NOT WAYLAND_SCANNER)
    message(FATAL_ERROR "wayland-protocols and wayland-scanner are needed (Debian: wayland-protocols, libwayland-bin)")
endif()

# Generates the client header and code of a stable protocol: wp_presentation (when the compositor
# showed a frame) and wp_viewporter (the compositor scales a buffer to the window).
function(generate_wayland_protocol name)
    set(xml ${WAYLAND_PROTOCOLS_DIR}/stable/${name}/${name}.xml)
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
generate_wayland_protocol(presentation-time)
generate_wayland_protocol(viewporter)

pkg_check_modules(WAYLAND REQUIRED IMPORTED_TARGET wayland-client wayland-cursor libdecor-0)
target_link_libraries(platform_windowing PRIVATE PkgConfig::WAYLAND)

# The title bar's minimise reaches the window through our libdecor_frame_set_minimized
# (wayland_window.cpp), which libdecor's plugin finds only where the program exports it.
target_link_options(platform_windowing INTERFACE
    "LINKER:--export-dynamic-symbol=libdecor_frame_set_minimized")
target_link_libraries(platform_windowing PRIVATE ${CMAKE_DL_LIBS})
