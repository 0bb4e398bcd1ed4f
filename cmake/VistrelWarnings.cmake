# Warnings for our own targets: vistrel_warnings(target). With VISTREL_WERROR (CI builds,
# scripts/test) every warning fails the build.
function(vistrel_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  # A unity batch holds several files' anonymous namespaces, which GCC takes for a header's.
  target_compile_options(${target} PRIVATE $<$<BOOL:$<TARGET_PROPERTY:UNITY_BUILD>>:-Wno-subobject-linkage>)
  if(VISTREL_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
    # g++ 12 reports -Wrestrict inside std::string's inlined copies for plain concatenations
    # and assignments (GCC bug 105329). The report points into the library header, where a
    # pragma at our line does not reach, so it stays a warning there.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
      target_compile_options(${target} PRIVATE -Wno-error=restrict)
    endif()
  endif()
endfunction()
