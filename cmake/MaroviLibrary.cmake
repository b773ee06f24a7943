# One static library per source folder. Every folder includes from src/, so
# "Model/DocumentRecord.h" reads the same everywhere. A folder with headers only
# becomes an interface library.
function(marovi_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINK" ${ARGN})
  if(ARG_SOURCES)
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_LINK})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_LINK})
  endif()
endfunction()

# One GoogleTest executable per tests/<Folder>, each test registered with CTest; WIDGETS
# suites run inside a QApplication on the offscreen platform, and WEBENGINE suites (widgets
# that show web previews) too, with the web engine prepared before the application. The
# engine renders on the offscreen platform without a display or a GPU.
# Every test runs with VELTORA_TESTING set, so nothing it does can reach a person's
# real data folder or settings.
function(marovi_add_test_suite folder)
  cmake_parse_arguments(ARG "WIDGETS;WEBENGINE" "" "SOURCES;LINK" ${ARGN})
  if(NOT ARG_SOURCES)
    return()
  endif()
  set(target tests_${folder})
  add_executable(${target} ${ARG_SOURCES})
  if(ARG_WEBENGINE)
    target_link_libraries(${target} PRIVATE MaroviWebTestCommon ${ARG_LINK})
  elseif(ARG_WIDGETS)
    target_link_libraries(${target} PRIVATE MaroviWidgetTestCommon ${ARG_LINK})
  else()
    target_link_libraries(${target} PRIVATE MaroviTestCommon ${ARG_LINK})
  endif()
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    # Suites named …OnX11 need a real X server; their folder's CMakeLists runs them on one.
    TEST_FILTER "-*OnX11.*"
    PROPERTIES ENVIRONMENT "VELTORA_TESTING=1;QT_QPA_PLATFORM=offscreen"
               # A run of the whole suite beside a build and other load stretches the longest
               # tests past five minutes; this bound is for a test that hangs.
               TIMEOUT 600)
endfunction()
