# The game's libraries, one per folder, and the two checks that keep their layering.
#
# kop_add_layer(<target> FOLDER <folder under src/> [STATIC|INTERFACE] SOURCES <files...>
#               DEPENDS <game libraries...> [LIBS <outside libraries...>] [PRIVATE_LIBS <...>])
#
# DEPENDS is the folder README's "May depend on" list as targets; tools/layers/check_layers.py fails the
# build when the two differ, or when a source in the folder includes a game folder the README does not
# list. Static libraries link even when a dependency is missing, so each one is also linked whole, alone
# with what it declares, into a small program (layers/<target>_alone): a symbol taken from an undeclared
# library fails that link.

# kop_declare_layer(<target> FOLDER <folder> DEPENDS <game libraries...>): puts a folder whose target is made
# elsewhere (the kopratu program) under the include check.
function(kop_declare_layer target)
  cmake_parse_arguments(L "" "FOLDER" "DEPENDS" ${ARGN})
  string(JOIN "," deps ${L_DEPENDS})
  set_property(GLOBAL APPEND_STRING PROPERTY KOP_LAYER_MANIFEST "${target} ${L_FOLDER} ${deps}\n")
endfunction()

function(kop_add_layer target)
  cmake_parse_arguments(L "INTERFACE" "FOLDER" "SOURCES;DEPENDS;LIBS;PRIVATE_LIBS" ${ARGN})
  if(NOT L_FOLDER)
    message(FATAL_ERROR "kop_add_layer(${target}): FOLDER is required")
  endif()
  if(L_INTERFACE)
    add_library(${target} INTERFACE)
    target_link_libraries(${target} INTERFACE ${L_DEPENDS} ${L_LIBS})
  else()
    add_library(${target} STATIC ${L_SOURCES})
    target_link_libraries(${target} PUBLIC ${L_DEPENDS} ${L_LIBS} PRIVATE ${L_PRIVATE_LIBS})
    add_executable(${target}_alone ${PROJECT_SOURCE_DIR}/cmake/layer_alone_main.cpp)
    # Plain flags rather than $<LINK_LIBRARY:WHOLE_ARCHIVE>, which refuses a library that also comes back
    # through a cycle of static libraries.
    target_link_libraries(${target}_alone PRIVATE -Wl,--whole-archive ${target} -Wl,--no-whole-archive)
    set_target_properties(${target}_alone PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/layers)
  endif()
  kop_declare_layer(${target} FOLDER ${L_FOLDER} DEPENDS ${L_DEPENDS})
endfunction()

# After every folder has added its library: the include check over src/, re-run when a source, a README
# or the manifest changes.
function(kop_check_layers)
  set(manifest ${CMAKE_BINARY_DIR}/layers/manifest.txt)
  get_property(content GLOBAL PROPERTY KOP_LAYER_MANIFEST)
  file(CONFIGURE OUTPUT ${manifest} CONTENT "${content}")
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  file(GLOB_RECURSE inputs CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/src/*.h ${PROJECT_SOURCE_DIR}/src/*.cpp ${PROJECT_SOURCE_DIR}/src/*README.md)
  set(script ${PROJECT_SOURCE_DIR}/tools/layers/check_layers.py)
  set(stamp ${CMAKE_BINARY_DIR}/layers/includes.ok)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${Python3_EXECUTABLE} ${script} --src ${PROJECT_SOURCE_DIR}/src --manifest ${manifest}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${script} ${manifest} ${inputs}
    COMMENT "Checking each folder's includes against its README"
    VERBATIM)
  add_custom_target(kop_layer_includes ALL DEPENDS ${stamp})
endfunction()

# kop_warnings_pending(<target> PRIVATE|PUBLIC): the folder's -Wshadow/-Wconversion warnings are being fixed
# in its own rewrite; until then they stay warnings under KOP_WERROR. PUBLIC when the folder's headers warn
# in the files that include them. Remove the call once the folder builds clean.
function(kop_warnings_pending target scope)
  if(TARGET ${target})
    target_compile_options(${target} ${scope}
      -Wno-error=shadow -Wno-error=conversion -Wno-error=float-conversion)
  endif()
endfunction()
