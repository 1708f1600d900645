# parlune_copy_assets(<executable>): keeps a copy of assets/ beside the executable (fonts, images), where
# the program looks for them. Callable from any directory once the target exists.
include_guard(GLOBAL)

function(parlune_copy_assets target)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/*)
  get_target_property(bin ${target} BINARY_DIR)
  get_property(multi GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
  if(multi)
    set(dest ${bin}/$<CONFIG>/assets)
  else()
    set(dest ${bin}/assets)
  endif()
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}_assets.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/assets ${dest}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${files}
    COMMENT "Assets beside ${target}"
    VERBATIM)
  add_custom_target(${target}_assets DEPENDS ${stamp})
  add_dependencies(${target} ${target}_assets)
endfunction()
