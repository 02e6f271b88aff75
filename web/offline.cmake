# Writes the site's service worker from sw.js.in: the files it keeps (every file of the site,
# whichever module put it there) and the version of its cache, which changes with any of them.
# cmake -DSITE=DIR -DTEMPLATE=sw.js.in -P offline.cmake
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${SITE} ${SITE}/*)
list(REMOVE_ITEM files sw.js)
list(SORT files)
set(digests "")
foreach(file IN LISTS files)
  file(SHA256 ${SITE}/${file} digest)
  string(APPEND digests "${file} ${digest}\n")
endforeach()
string(SHA256 version "${digests}")
string(SUBSTRING ${version} 0 16 VERSION)
list(TRANSFORM files PREPEND "'./")
list(TRANSFORM files APPEND "'")
list(JOIN files ",\n  " FILES)
configure_file(${TEMPLATE} ${SITE}/sw.js @ONLY)
