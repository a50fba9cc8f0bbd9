# Writes OUT, a C++ source holding every SVG of DIR as a string, for the icon loader (icons.cpp).
# Built in, the icons cannot go missing from an installation or a build tree.
file(GLOB svgs "${DIR}/*.svg")
list(SORT svgs)
set(body "// Generated from resources/icons by platform/ui/embed_icons.cmake; not edited by hand.\n#include <cstddef>\n\nnamespace icons {\nstruct OwnIcon {\n  const char* name;\n  const char* svg;\n};\nnamespace {\nconst OwnIcon kOwnIcons[] = {\n")
set(count 0)
foreach(svg IN LISTS svgs)
  get_filename_component(name "${svg}" NAME_WE)
  file(READ "${svg}" text)
  string(APPEND body "    {\"${name}\", R\"svg(${text})svg\"},\n")
  math(EXPR count "${count} + 1")
endforeach()
string(APPEND body "};\n}  // namespace\n// a function, not a global: the loader may be linked into more than one module of a process\nconst OwnIcon* OwnIconTable(std::size_t& count) {\n  count = ${count};\n  return kOwnIcons;\n}\n}  // namespace icons\n")
file(WRITE "${OUT}" "${body}")
