# The page in one file: the module (with its wasm inside) and the page's script take the
# place of the page's two script tags.
#   cmake -DPAGE=index.html -DMODULE=single.js -DSCRIPT=page.js -DOUT=torvex.html -P one_file.cmake
file(READ ${PAGE} html)
foreach(pair "torvex.js;${MODULE}" "page.js;${SCRIPT}")
  list(GET pair 0 name)
  list(GET pair 1 path)
  file(READ ${path} code)
  string(FIND "${code}" "</script" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "${path} holds </script and cannot go inside the page")
  endif()
  set(tag "<script src=\"${name}\"></script>")
  string(FIND "${html}" "${tag}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${PAGE} has no ${tag}")
  endif()
  string(REPLACE "${tag}" "<script>\n${code}\n</script>" html "${html}")
endforeach()
# Written aside and then moved, so that a failed run leaves no half-written page.
file(WRITE ${OUT}.part "${html}")
file(RENAME ${OUT}.part ${OUT})
