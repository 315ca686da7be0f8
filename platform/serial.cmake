# The serial device on termios, the hand-over to the main thread, the settings store and the
# GBK conversion. No Qt here: the command-line tool and the tests use them without it.
add_library(vx_serialdev STATIC
  ${CMAKE_CURRENT_LIST_DIR}/serialdevice.cpp
  ${CMAKE_CURRENT_LIST_DIR}/handover.cpp
  ${CMAKE_CURRENT_LIST_DIR}/settingsstore.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gbkcodec.cpp)
target_include_directories(vx_serialdev PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vx_serialdev PUBLIC Threads::Threads)
