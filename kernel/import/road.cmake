# The drafting-file road of the import front end: file access, the view
# walk and element dispatch, and the conversion-model set-up.
target_sources(vgk_import PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/qdfile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qdview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kzum.cpp
)
