# Warnings are defects: every target of ours gets them. They stop the build
# only where asked (the test command sets HM_WERROR), so a user's build with
# another compiler or optimisation level still finishes.
option(HM_WERROR "Treat warnings as errors" OFF)

function(hm_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(HM_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
