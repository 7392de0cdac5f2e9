# VANTOREL_SANITIZE applies to everything built here, tests and benchmarks included.
if(VANTOREL_SANITIZE)
  string(REPLACE ";" "," _sanitizers "${VANTOREL_SANITIZE}")
  add_compile_options(-fsanitize=${_sanitizers} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${_sanitizers})
endif()
