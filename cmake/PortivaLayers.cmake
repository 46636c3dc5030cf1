# The libraries of logic (the database layer, the runtime's rules, settings, links, the dialog
# service's interface, the program state, the modem dialogue, the received messages, the
# register's rules, the schema) link Qt Core, and Network or SerialPort where they talk to the
# modem, but never Qt Widgets: the linker keeps the layers, not only a test of the includes.
#
# Two checks keep it so:
# - at build time, a logic library's own sources find a header of their own in place of the first
#   one every Qt Widgets and PrintSupport header includes (and every Qt Gui one, unless the
#   library names Gui as truly needed), which stops the build with the reason;
# - at configure time, portiva_check_layers walks each logic library's link interface, through
#   every library it reaches, and fails on Qt Widgets or PrintSupport (or Gui, as above), naming
#   the path that reaches it.

set(PORTIVA_LOGIC_GUARD_DIR ${CMAKE_CURRENT_LIST_DIR}/logicguard)

# Marks target as a library of logic. GUI: it truly needs a type of Qt Gui.
function(portiva_logic_library target)
  cmake_parse_arguments(ARG "GUI" "" "" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY PORTIVA_LOGIC_LIBRARIES ${target})
  set_property(TARGET ${target} PROPERTY PORTIVA_LOGIC_GUI ${ARG_GUI})
  get_target_property(kind ${target} TYPE)
  if(kind STREQUAL "INTERFACE_LIBRARY")
    return()
  endif()
  target_include_directories(${target} BEFORE PRIVATE ${PORTIVA_LOGIC_GUARD_DIR}/widgets)
  if(NOT ARG_GUI)
    target_include_directories(${target} BEFORE PRIVATE ${PORTIVA_LOGIC_GUARD_DIR}/gui)
  endif()
endfunction()

# The targets an entry of a link list names: a plain name, or the names inside a generator
# expression such as $<LINK_ONLY:Qt6::Widgets>.
function(_portiva_linked_targets entry out)
  set(found)
  string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_.+-]*(::[A-Za-z0-9_]+)?" words "${entry}")
  foreach(word ${words})
    if(TARGET ${word})
      list(APPEND found ${word})
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Walks what target links, depth first; sets out to the first path (a -> b -> Qt6::Widgets)
# that reaches a forbidden module, or to nothing.
function(_portiva_reaches target forbidden path out)
  set(${out} "" PARENT_SCOPE)
  get_property(seen GLOBAL PROPERTY _PORTIVA_LAYERS_SEEN)
  if(target IN_LIST seen)
    return()
  endif()
  set_property(GLOBAL APPEND PROPERTY _PORTIVA_LAYERS_SEEN ${target})
  get_target_property(real ${target} ALIASED_TARGET)
  if(real)
    set(target ${real})
  endif()
  if(target IN_LIST forbidden)
    set(${out} "${path}" PARENT_SCOPE)
    return()
  endif()
  get_target_property(kind ${target} TYPE)
  set(links)
  get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
  if(interface)
    list(APPEND links ${interface})
  endif()
  get_target_property(imported ${target} IMPORTED)
  if(NOT kind STREQUAL "INTERFACE_LIBRARY" AND NOT imported)
    get_target_property(own ${target} LINK_LIBRARIES)
    if(own)
      list(APPEND links ${own})
    endif()
  endif()
  foreach(entry ${links})
    _portiva_linked_targets("${entry}" named)
    foreach(next ${named})
      _portiva_reaches(${next} "${forbidden}" "${path} -> ${next}" reached)
      if(reached)
        set(${out} "${reached}" PARENT_SCOPE)
        return()
      endif()
    endforeach()
  endforeach()
endfunction()

# Fails the configure when a logic library reaches a module of the window layer.
function(portiva_check_layers)
  get_property(logic GLOBAL PROPERTY PORTIVA_LOGIC_LIBRARIES)
  set(failures)
  foreach(lib ${logic})
    set(forbidden Qt6::Widgets Qt::Widgets Qt6::PrintSupport Qt::PrintSupport)
    get_target_property(gui ${lib} PORTIVA_LOGIC_GUI)
    if(NOT gui)
      list(APPEND forbidden Qt6::Gui Qt::Gui)
    endif()
    set_property(GLOBAL PROPERTY _PORTIVA_LAYERS_SEEN "")
    _portiva_reaches(${lib} "${forbidden}" "${lib}" reached)
    if(reached)
      list(APPEND failures "  ${reached}")
    endif()
  endforeach()
  if(failures)
    list(JOIN failures "\n" lines)
    message(FATAL_ERROR "A library of logic links a module of the window layer:\n${lines}\n"
                        "Move what needs it into a library of the window layer.")
  endif()
endfunction()
