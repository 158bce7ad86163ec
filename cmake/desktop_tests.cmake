# Tests of the real desktop host: a probe program in a real window under X
# (the test script skips when there is no display).
if(TARGET backend_desktop)
  add_executable(desktop_probe tests/desktop/probe.cpp)
  set_target_properties(desktop_probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_compile_options(desktop_probe PRIVATE ${KRELLDROP_WARNINGS})
  target_link_libraries(desktop_probe PRIVATE game backend_desktop test_png PkgConfig::X11
    door_desktop door_host door_game door_platform)
  # Its game mode runs with the program's clips and table font.
  add_dependencies(desktop_probe table_font)
  if(TARGET thunder_clips)
    add_dependencies(desktop_probe thunder_clips)
  endif()

  add_test(NAME desktop_window
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/desktop/window_test.sh $<TARGET_FILE:desktop_probe> ${CMAKE_BINARY_DIR})
  set_tests_properties(desktop_window PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)

  # The real program ended from outside, each test in X servers of its own:
  # signals, the window closed or destroyed, the server killed under it.
  add_test(NAME desktop_ending
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/desktop/ending_test.sh $<TARGET_FILE:krelldrop> $<TARGET_FILE:desktop_probe>)
  add_test(NAME desktop_lost_display
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/desktop/lost_display_test.sh $<TARGET_FILE:krelldrop>)
  set_tests_properties(desktop_ending desktop_lost_display PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
  # The program in surroundings that fail it: a server that never answers,
  # standard streams closed or broken, a folder too deep to name, OpenAL
  # refusing sources.
  add_test(NAME desktop_surroundings
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/desktop/surroundings_test.sh $<TARGET_FILE:krelldrop> $<TARGET_FILE:desktop_probe>)
  set_tests_properties(desktop_surroundings PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
  # The high-score file locked by another program: the wait said, an end
  # during it, the save after it.
  add_test(NAME desktop_score_lock
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/desktop/score_lock_test.sh $<TARGET_FILE:desktop_probe> ${CMAKE_BINARY_DIR})
  set_tests_properties(desktop_score_lock PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
  # What a window manager reads of the window when it maps it.
  add_test(NAME desktop_window_manager
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/desktop/window_manager_test.sh $<TARGET_FILE:krelldrop> $<TARGET_FILE:desktop_probe>)
  set_tests_properties(desktop_window_manager PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 60)
  # One real-window test at a time: the window test keeps every core busy on
  # purpose, and the others time how fast the program ends.
  set_tests_properties(desktop_window desktop_ending desktop_lost_display desktop_window_manager
    desktop_surroundings desktop_score_lock PROPERTIES RESOURCE_LOCK real_desktop)
endif()

# Desktop pieces that need no display (frame thread, hand-over, letterbox).
if(TARGET backend_desktop)
  file(GLOB DESKTOP_UNIT_TESTS CONFIGURE_DEPENDS tests/desktop_*.cpp)
  foreach(src ${DESKTOP_UNIT_TESTS})
    krelldrop_test_program(${src} test_support backend_desktop door_desktop door_host)
    get_filename_component(name ${src} NAME_WE)
    set_tests_properties(${name} PROPERTIES TIMEOUT 60)
  endforeach()
endif()
