# quarnel_add_test(<name> SOURCES <files...> LIBS <targets...>)
# One test executable per unit; cases are discovered by ctest.
function(quarnel_add_test name)
  cmake_parse_arguments(T "" "WORKING_DIRECTORY" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} quarnel_test_support GTest::gtest GTest::gmock)
  if(NOT T_WORKING_DIRECTORY)
    set(T_WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${T_WORKING_DIRECTORY}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QUARNEL_SOURCE_DIR=${PROJECT_SOURCE_DIR};QUARNEL_BINARY_DIR=${PROJECT_BINARY_DIR}")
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
