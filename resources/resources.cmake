# Embeds Tavix's resources into a target. Registry files (icons, fonts) are picked from
# node_modules, which the set-up step fills; they are copied into the build tree under the names
# the program asks for and never committed. A missing file leaves its resource out, so the program
# falls back exactly as it does for any resource it cannot find.

include_guard(GLOBAL)

# Symbol icons (":/icons/<symbol name>.svg") from icons.map, and our own images (":/images/<name>.svg").
function(tavix_add_icon_resources target)
  set(TAVIX_RESOURCES_DIR ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  set(TAVIX_NODE_MODULES ${PROJECT_SOURCE_DIR}/node_modules)
  set(map ${TAVIX_RESOURCES_DIR}/icons.map)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${map})
  set(out ${CMAKE_BINARY_DIR}/tavix-resources/icons)
  file(REMOVE_RECURSE ${out})
  file(STRINGS ${map} lines)
  set(icon_files)
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(line STREQUAL "" OR line MATCHES "^#")
      continue()
    endif()
    string(REGEX MATCH "^([^ \t]+)[ \t]+([^ \t]+)$" matched "${line}")
    if(NOT matched)
      message(WARNING "icons.map: cannot read line '${line}'")
      continue()
    endif()
    set(symbol ${CMAKE_MATCH_1})
    set(source ${TAVIX_NODE_MODULES}/@tabler/icons/icons/${CMAKE_MATCH_2}.svg)
    if(NOT EXISTS ${source})
      message(WARNING "icon for '${symbol}' not found (${source}); run scripts/setup.sh")
      continue()
    endif()
    configure_file(${source} ${out}/${symbol}.svg COPYONLY)
    list(APPEND icon_files ${out}/${symbol}.svg)
  endforeach()
  if(icon_files)
    qt_add_resources(${target} tavix_symbol_icons PREFIX /icons BASE ${out} FILES ${icon_files})
  endif()

  file(GLOB image_files CONFIGURE_DEPENDS ${TAVIX_RESOURCES_DIR}/images/*.svg)
  qt_add_resources(${target} tavix_images PREFIX /images BASE ${TAVIX_RESOURCES_DIR}/images FILES ${image_files})
endfunction()

# The four font files (":/fonts/<name>.ttf"), renamed from the registry packages' file names.
function(tavix_add_font_resources target)
  set(TAVIX_NODE_MODULES ${PROJECT_SOURCE_DIR}/node_modules)
  set(out ${CMAKE_BINARY_DIR}/tavix-resources/fonts)
  file(REMOVE_RECURSE ${out})
  set(fonts
    "lexend/400Regular/Lexend_400Regular.ttf=Lexend-Regular.ttf"
    "lexend/700Bold/Lexend_700Bold.ttf=Lexend-Bold.ttf"
    "atkinson-hyperlegible/400Regular/AtkinsonHyperlegible_400Regular.ttf=AtkinsonHyperlegible-Regular.ttf"
    "atkinson-hyperlegible/700Bold/AtkinsonHyperlegible_700Bold.ttf=AtkinsonHyperlegible-Bold.ttf")
  set(font_files)
  foreach(entry IN LISTS fonts)
    string(REPLACE "=" ";" parts "${entry}")
    list(GET parts 0 from)
    list(GET parts 1 to)
    set(source ${TAVIX_NODE_MODULES}/@expo-google-fonts/${from})
    if(NOT EXISTS ${source})
      message(WARNING "font ${to} not found (${source}); run scripts/setup.sh")
      continue()
    endif()
    configure_file(${source} ${out}/${to} COPYONLY)
    list(APPEND font_files ${out}/${to})
  endforeach()
  if(font_files)
    # Stored as they are, so that the font database can read them where they lie in the program.
    qt_add_resources(${target} tavix_fonts PREFIX /fonts BASE ${out} FILES ${font_files} OPTIONS --no-compress)
  endif()
endfunction()
