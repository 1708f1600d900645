# Windows builds with MinGW-w64: the DLLs of the MinGW runtime that the programs import, the fonts of the
# tests and, when cross-compiling, the Wine wrapper that CTest runs every test through.
include_guard(GLOBAL)

# Qt's offscreen platform on Windows reads fonts from one folder only (QT_QPA_FONTDIR), not the system's:
# without it the tests have no font at all and every text is measured as boxes. Windows' own fonts, or
# under Wine the host's DejaVu (what the Linux tests get through fontconfig).
if(CMAKE_CROSSCOMPILING AND EXISTS /usr/share/fonts/truetype/dejavu)
  set(PARLUNE_TEST_FONT_DIR "Z:/usr/share/fonts/truetype/dejavu")  # Wine's Z: is the Unix root
elseif(DEFINED ENV{WINDIR})
  file(TO_CMAKE_PATH "$ENV{WINDIR}/Fonts" PARLUNE_TEST_FONT_DIR)
else()
  set(PARLUNE_TEST_FONT_DIR "C:/Windows/Fonts")
endif()

# The MinGW runtime DLLs beside the compiler (libstdc++, libgcc, winpthreads): shipped with the program.
set(PARLUNE_MINGW_RUNTIME_DLLS "")
if(MINGW)
  foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(IS_ABSOLUTE "${path}" AND EXISTS "${path}")
      get_filename_component(path "${path}" REALPATH)
      list(APPEND PARLUNE_MINGW_RUNTIME_DLLS ${path})
    endif()
  endforeach()
endif()

if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  # Qt's DLLs and the runtime's, found through Wine's search path.
  get_target_property(qt_core Qt6::Core IMPORTED_LOCATION_RELEASE)
  if(NOT qt_core)
    get_target_property(qt_core Qt6::Core LOCATION)
  endif()
  get_filename_component(qt_bin "${qt_core}" DIRECTORY)
  set(dll_dirs ${qt_bin})
  foreach(dll IN LISTS PARLUNE_MINGW_RUNTIME_DLLS)
    get_filename_component(dir "${dll}" DIRECTORY)
    list(APPEND dll_dirs ${dir})
  endforeach()
  list(REMOVE_DUPLICATES dll_dirs)
  string(REPLACE ";" ":" dll_path "${dll_dirs}")
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/scripts/windows/wine-run --dlls ${dll_path})
endif()
