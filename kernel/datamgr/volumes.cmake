# Volume table of the data manager and the store connection state that the
# configuration layer needs before the store connection is built.
target_sources(vgk_datamgr PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/vvtbl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vvtbl_globals.cpp
  ${CMAKE_CURRENT_LIST_DIR}/idmsys_pending.cpp)
