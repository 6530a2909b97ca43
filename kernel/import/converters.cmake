# Element converters of the import front end: hidden-line pieces and output
# line styles, lines and broken lines, circles and arcs.
target_sources(vgk_import PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/qdhdutl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qdline.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qdcircle.cpp
)
