# Drafting parameter presets, language and font start-up, kernel start-up.
target_sources(vgk_foundation PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/startup_globals.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vgprst.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ninit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kzinit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qdimport_prep.cpp
  ${CMAKE_CURRENT_LIST_DIR}/startup_neighbours.cpp
)
