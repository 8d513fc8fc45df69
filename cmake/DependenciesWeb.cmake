# The browser build (emscripten): the same libraries, built from Debian's
# source packages by scripts/build-web into CRUMBLE_WEB_PREFIX, under the
# target names the desktop build gets from its finders.
if(NOT CRUMBLE_WEB_PREFIX)
  message(FATAL_ERROR "the browser build needs CRUMBLE_WEB_PREFIX (scripts/build-web sets it)")
endif()
set(web_include ${CRUMBLE_WEB_PREFIX}/include)
set(web_lib ${CRUMBLE_WEB_PREFIX}/lib)

function(crumble_web_library name)
  cmake_parse_arguments(arg "" "" "INCLUDE;LIBS" ${ARGN})
  add_library(${name} INTERFACE IMPORTED GLOBAL)
  set(libs)
  foreach(lib ${arg_LIBS})
    list(APPEND libs ${web_lib}/lib${lib}.a)
  endforeach()
  set_target_properties(${name} PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${arg_INCLUDE}"
    INTERFACE_LINK_LIBRARIES "${libs}")
endfunction()

# One thread: the browser build runs without SharedArrayBuffer, so a page
# served over plain http (a phone on the local network) works too.
add_library(Threads::Threads INTERFACE IMPORTED GLOBAL)
crumble_web_library(glm::glm INCLUDE ${web_include})
crumble_web_library(nlohmann_json::nlohmann_json INCLUDE ${web_include})
crumble_web_library(ZLIB::ZLIB INCLUDE ${web_include} LIBS z)
crumble_web_library(PkgConfig::NETTLE INCLUDE ${web_include} LIBS nettle)
crumble_web_library(PkgConfig::STB INCLUDE ${web_include} LIBS stb)
crumble_web_library(PkgConfig::RE2 INCLUDE ${web_include} LIBS re2)
crumble_web_library(SDL2::SDL2 INCLUDE ${web_include}/SDL2 LIBS SDL2)
crumble_web_library(PkgConfig::IMGUI INCLUDE ${web_include} LIBS imgui)
# WebGL 2 is OpenGL ES 3.0: emscripten's own headers, no loader.
crumble_web_library(PkgConfig::EPOXY)
crumble_web_library(crumble_bullet INCLUDE ${web_include}/bullet
  LIBS BulletDynamics BulletCollision LinearMath)

# This libc++ has the coroutine library only under std::experimental, which
# clang 14 marks as going away; the routines use it on purpose here.
add_compile_options(-Wno-deprecated-experimental-coroutine)
# nlohmann-json reports errors by throwing.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)
