# Volume table of the data manager.
target_sources(vgk_datamgr PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/vvtbl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vvtbl_globals.cpp)
