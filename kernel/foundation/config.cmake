# System files and key tables, system volume and drive checks, volume-table
# construction, the data manager's configuration and the settings store.
target_sources(vgk_foundation PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/cfuinit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chkset.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cfusvol.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cfuvvtbl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/idmini.cpp
  ${CMAKE_CURRENT_LIST_DIR}/regist.cpp
  ${CMAKE_CURRENT_LIST_DIR}/config_globals.cpp
  ${CMAKE_CURRENT_LIST_DIR}/config_pending.cpp)
