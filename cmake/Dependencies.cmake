# Every third-party library comes from Debian's packages (scripts/deps).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(glm CONFIG REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(ZLIB REQUIRED)
pkg_check_modules(NETTLE REQUIRED IMPORTED_TARGET nettle)
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)

# Bullet's CONFIG package on Debian is broken; the MODULE finder works.
find_package(Bullet MODULE REQUIRED)
add_library(crumble_bullet INTERFACE)
target_include_directories(crumble_bullet SYSTEM INTERFACE ${BULLET_INCLUDE_DIRS})
target_link_libraries(crumble_bullet INTERFACE ${BULLET_LIBRARIES})

if(CRUMBLE_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(CRUMBLE_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
