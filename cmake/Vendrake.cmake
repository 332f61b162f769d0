# Shared build settings for the project's own targets.

# Warnings are errors on our code; generated Qt sources are compiled with the same flags,
# so anything they trip over shows up here first.
function(vendrake_strict target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()
