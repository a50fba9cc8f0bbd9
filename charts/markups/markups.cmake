# Chart markups: the base and its message frame, events, shades, announcements and time lines.
target_sources(ZypmsgCharts PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/graphmarkup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphmarkupboxes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphmarkupevents.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphmarkupshades.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphmarkupannounce.cpp)
