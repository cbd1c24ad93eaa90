# Precompiled headers. gtkmm is read by every file of the UI, and parsing it
# was most of those files' compile time; precompiled, it takes about a third
# less CPU per file. A GCC precompiled header is a memory image, and loading
# one costs about as much as parsing the standard library, GLib,
# nlohmann/json or Google Test did (measured), so nothing else is.
#
# The header is made once, for quorvel_kit, and every target that links the
# kit (pages, module, UI tests and tools) reuses it. It is only usable with
# the options it was made with, so a target with compile options of its own
# (the fuzz targets) gets none; the core never sees a GTK header through this.

set(quorvel_pch_headers
  <functional> <map> <memory> <optional> <string> <vector>
  <cairo.h> <gtk/gtk.h>
  <glibmm/main.h> <gdkmm/general.h> <gdkmm/pixbuf.h> <pangomm/layout.h>
  <gtkmm/adjustment.h> <gtkmm/box.h> <gtkmm/button.h> <gtkmm/drawingarea.h> <gtkmm/entry.h>
  <gtkmm/eventbox.h> <gtkmm/flowbox.h> <gtkmm/grid.h> <gtkmm/label.h> <gtkmm/main.h>
  <gtkmm/menubutton.h> <gtkmm/modelbutton.h> <gtkmm/overlay.h> <gtkmm/popover.h>
  <gtkmm/scrolledwindow.h> <gtkmm/stack.h> <gtkmm/switch.h> <gtkmm/textview.h>
  <gtkmm/togglebutton.h> <gtkmm/window.h>)
set(quorvel_pch_owner quorvel_kit)

# Names of the libraries TARGET links, followed through library targets
# (what a library passes on only to the link step does not count).
function(quorvel_pch_link_closure target out)
  set(seen)
  set(queue ${target})
  while(queue)
    list(POP_FRONT queue t)
    if(t IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${t})
    # Imported targets of other folders are not visible here: named only.
    if(NOT TARGET ${t})
      continue()
    endif()
    get_target_property(type ${t} TYPE)
    set(links)
    if(NOT type STREQUAL "INTERFACE_LIBRARY" AND t STREQUAL target)
      get_target_property(links ${t} LINK_LIBRARIES)
    else()
      get_target_property(links ${t} INTERFACE_LINK_LIBRARIES)
    endif()
    foreach(l IN LISTS links)
      if(l AND NOT l MATCHES "^\\$<")
        list(APPEND queue ${l})
      endif()
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

function(quorvel_pch_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    quorvel_pch_targets(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(quorvel_precompile_headers)
  set(owner ${quorvel_pch_owner})
  if(NOT TARGET ${owner})
    return()
  endif()
  set(headers ${quorvel_pch_headers})
  list(TRANSFORM headers PREPEND "$<$<COMPILE_LANGUAGE:CXX>:")
  list(TRANSFORM headers APPEND ">")
  target_precompile_headers(${owner} PRIVATE ${headers})
  get_target_property(owner_options ${owner} COMPILE_OPTIONS)

  quorvel_pch_targets(${CMAKE_SOURCE_DIR} targets)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(t STREQUAL owner OR NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    get_target_property(options ${t} COMPILE_OPTIONS)
    quorvel_pch_link_closure(${t} closure)
    if(NOT owner IN_LIST closure OR NOT "${options}" STREQUAL "${owner_options}")
      continue()
    endif()
    target_precompile_headers(${t} REUSE_FROM ${owner})
    # The header is made for a library (-fPIC); a program would compile with
    # -fPIE and could not use it. PIC code links into a PIE program.
    if(type STREQUAL "EXECUTABLE")
      set_target_properties(${t} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
      target_compile_options(${t} PRIVATE -fPIC)
    endif()
  endforeach()
endfunction()

if(QUORVEL_PRECOMPILED_HEADERS)
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL quorvel_precompile_headers)
endif()
