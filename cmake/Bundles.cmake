# One binary, two bundles: the same executable copied into a bundle per
# flavor, each with its own Info.plist. A copy, not a link: the trust list
# and the bundle lookup both go by the executable's real path.
function(hm_bundle name identifier display flavor)
  set(HM_BUNDLE_IDENTIFIER ${identifier})
  set(HM_BUNDLE_DISPLAY_NAME ${display})
  set(HM_PRODUCT_FLAVOR ${flavor})
  set(HM_SHORT_VERSION ${PROJECT_VERSION})
  set(plist ${CMAKE_BINARY_DIR}/${name}.app/Contents/Info.plist)
  configure_file(${CMAKE_SOURCE_DIR}/entry/Info.plist.in ${plist} @ONLY)
  add_custom_command(TARGET hollowmere POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/${name}.app/Contents/MacOS
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:hollowmere>
            ${CMAKE_BINARY_DIR}/${name}.app/Contents/MacOS/hollowmere
    VERBATIM)
endfunction()

hm_bundle(Hollowmere org.hollowmere.Hollowmere "Hollowmere" product)
hm_bundle(HollowmerePersonal org.hollowmere.HollowmerePersonal "Hollowmere Personal" personal)
