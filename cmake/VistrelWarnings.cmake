# Warnings for our own targets: vistrel_warnings(target)
function(vistrel_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
endfunction()
