# Intel ISA-L (Debian's libisal-dev): sets Isal_FOUND and defines the imported target
# isal::isal (global: the tests and benchmarks link it too), which also gives whatever links it the compile definition CHROMAVUE_HAVE_ISAL=1.
find_path(Isal_INCLUDE_DIR NAMES isa-l/igzip_lib.h)
find_library(Isal_LIBRARY NAMES isal)
include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(Isal REQUIRED_VARS Isal_LIBRARY Isal_INCLUDE_DIR)
if(Isal_FOUND AND NOT TARGET isal::isal)
  add_library(isal::isal UNKNOWN IMPORTED GLOBAL)
  set_target_properties(isal::isal PROPERTIES
    IMPORTED_LOCATION "${Isal_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${Isal_INCLUDE_DIR}"
    INTERFACE_COMPILE_DEFINITIONS CHROMAVUE_HAVE_ISAL=1)
endif()
mark_as_advanced(Isal_INCLUDE_DIR Isal_LIBRARY)
