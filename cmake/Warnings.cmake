# Warnings are defects: every target of ours gets them.
function(hm_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(HM_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
option(HM_WERROR "Treat warnings as errors" ON)
