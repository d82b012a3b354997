# quarnel_add_test(<name> SOURCES <files...> LIBS <targets...> [SERVER])
# One test executable per unit; cases are discovered by ctest. SERVER: its
# cases need the throw-away PostgreSQL server (ctest fixture "pgserver").
function(quarnel_add_test name)
  cmake_parse_arguments(T "SERVER" "WORKING_DIRECTORY" "SOURCES;LIBS" ${ARGN})
  # Each property below takes one value: the test discovery of this CMake
  # writes a list's items as separate arguments. The server's fixture needs
  # the installation templates' fixture itself (tests/CMakeLists.txt).
  set(fixture testtemplates)
  if(T_SERVER)
    set(fixture pgserver)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} quarnel_test_support GTest::gtest GTest::gmock)
  if(NOT T_WORKING_DIRECTORY)
    set(T_WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${T_WORKING_DIRECTORY}
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300 FIXTURES_REQUIRED ${fixture}
               ENVIRONMENT "QUARNEL_TEST_TEMPLATES=${QUARNEL_TEST_TEMPLATES}")
endfunction()

# quarnel_embed_setup_file(<out_var> <symbol> <file>)
# Compiles setup/<file> into a source defining
# std::string_view quarnel::setup::embedded::<symbol>() that returns its text,
# so the tools carry the files of setup/ inside themselves.
function(quarnel_embed_setup_file out_var symbol file)
  set(input ${PROJECT_SOURCE_DIR}/setup/${file})
  set(output ${CMAKE_CURRENT_BINARY_DIR}/embedded_${symbol}.cpp)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${output} -DSYMBOL=${symbol}
            -P ${PROJECT_SOURCE_DIR}/cmake/EmbedText.cmake
    DEPENDS ${input} ${PROJECT_SOURCE_DIR}/cmake/EmbedText.cmake
    COMMENT "Embedding setup/${file}"
    VERBATIM)
  set(${out_var} ${output} PARENT_SCOPE)
endfunction()

# quarnel_add_folder_targets(<aggregate> <dir>)
# Makes <aggregate> depend on every buildable target defined in <dir> and the
# folders below it (tests/ and bench/ are never walked from the top).
function(quarnel_add_folder_targets aggregate dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY" AND NOT t STREQUAL aggregate)
      add_dependencies(${aggregate} ${t})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    get_filename_component(name ${sub} NAME)
    if(NOT (dir STREQUAL PROJECT_SOURCE_DIR AND name MATCHES "^(tests|bench)$"))
      quarnel_add_folder_targets(${aggregate} ${sub})
    endif()
  endforeach()
endfunction()
