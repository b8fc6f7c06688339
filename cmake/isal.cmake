# Intel ISA-L (Debian's libisal-dev): fast deflate and inflate for chromavue-sim's PNG reader
# and writer. Where it is found: the imported target isal::isal, which carries the compile
# definition CHROMAVUE_HAVE_ISAL; where not, code falls back to zlib and libpng.
if(NOT TARGET isal::isal)
  find_path(ISAL_INCLUDE_DIR isa-l/igzip_lib.h)
  find_library(ISAL_LIBRARY NAMES isal)
  if(ISAL_INCLUDE_DIR AND ISAL_LIBRARY)
    add_library(isal::isal UNKNOWN IMPORTED GLOBAL)
    set_target_properties(isal::isal PROPERTIES
      IMPORTED_LOCATION "${ISAL_LIBRARY}"
      INTERFACE_INCLUDE_DIRECTORIES "${ISAL_INCLUDE_DIR}"
      INTERFACE_COMPILE_DEFINITIONS CHROMAVUE_HAVE_ISAL=1)
    message(STATUS "ISA-L: ${ISAL_LIBRARY}")
  else()
    message(STATUS "ISA-L not found: PNG data inflates and deflates with zlib")
  endif()
endif()
