# Model recovery and repairs after load, compatibility flags, colour tables.
target_sources(vgk_entity PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/mdlrecvr.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cmpat.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mltcl.cpp)
