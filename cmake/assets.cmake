# parlune_copy_assets(<executable>): keeps a copy of assets/ beside the executable (fonts, images), where
# the program looks for them. Callable from any directory once the target exists.
include_guard(GLOBAL)

set(PARLUNE_QT_TRANSLATIONS /usr/share/qt6/translations CACHE PATH
    "Where a Windows build takes Qt's catalogues qtbase_fr.qm and qtbase_ar.qm from")

function(parlune_copy_assets target)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/*)
  get_target_property(bin ${target} BINARY_DIR)
  get_property(multi GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
  if(multi)
    set(dest ${bin}/$<CONFIG>/assets)
  else()
    set(dest ${bin}/assets)
  endif()
  # Executables of one folder share one copy: two copies into the same folder at once can fail.
  string(MAKE_C_IDENTIFIER "${dest}" key)
  get_property(existing GLOBAL PROPERTY PARLUNE_ASSETS_${key})
  if(existing)
    add_dependencies(${target} ${existing})
    return()
  endif()
  # A Windows build also gets Qt's catalogues in assets/translations, where the Windows package has them:
  # the Qt built for it has none of its own.
  set(catalogues)
  if(WIN32)
    foreach(lang fr ar)
      set(qm ${PARLUNE_QT_TRANSLATIONS}/qtbase_${lang}.qm)
      if(NOT EXISTS ${qm})
        message(FATAL_ERROR "${qm} missing (Debian: qt6-translations-l10n)")
      endif()
      list(APPEND catalogues ${qm})
    endforeach()
  endif()
  set(copy_catalogues)
  if(catalogues)
    set(copy_catalogues COMMAND ${CMAKE_COMMAND} -E make_directory ${dest}/translations
      COMMAND ${CMAKE_COMMAND} -E copy ${catalogues} ${dest}/translations)
  endif()
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}_assets.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/assets ${dest}
    ${copy_catalogues}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${files} ${catalogues}
    COMMENT "Assets beside ${target}"
    VERBATIM)
  add_custom_target(${target}_assets DEPENDS ${stamp})
  add_dependencies(${target} ${target}_assets)
  set_property(GLOBAL PROPERTY PARLUNE_ASSETS_${key} ${target}_assets)
endfunction()
