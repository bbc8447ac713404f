# Every outside library, found once here so each folder only links targets.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(spdlog REQUIRED)
find_package(CLI11 REQUIRED)
find_package(box2d REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(Boost 1.74 REQUIRED)  # Beast and Asio, header-only: the cloud HTTP server
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
pkg_check_modules(ENET REQUIRED IMPORTED_TARGET libenet)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(OPUS REQUIRED IMPORTED_TARGET opus)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(PQXX REQUIRED IMPORTED_TARGET libpqxx)    # profiles on PostgreSQL (cloudDb)
pkg_check_modules(HIREDIS REQUIRED IMPORTED_TARGET hiredis)  # the cluster's room directory on Redis
pkg_check_modules(LIBSECRET IMPORTED_TARGET libsecret-1)
if(KOP_BUILD_GRAPHICS)
  find_package(SDL2 REQUIRED)
  find_package(SDL2_image REQUIRED)
  find_package(SDL2_ttf REQUIRED)
  find_package(SDL2_mixer REQUIRED)
endif()
# msgpack-cxx ships its config as msgpack-config.cmake in its own folder, next to the C library's.
find_package(msgpackc-cxx CONFIG REQUIRED NAMES msgpack
  PATHS /usr/lib/x86_64-linux-gnu/cmake/msgpackc-cxx /usr/lib/cmake/msgpackc-cxx NO_DEFAULT_PATH)
