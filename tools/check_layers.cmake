cmake_minimum_required(VERSION 3.25)
# Fails when a source file includes a header from a layer above its own.
#   cmake -DSRC=<repo>/src -P tools/check_layers.cmake
# Each rule names a folder (the longest matching one applies) and the folders its files may include
# from besides their own. From the bottom: base; l10n and data; exports; core (registry, service
# interfaces); the theme and shared widgets; the timer, history counting and widget actions; the
# desktop backends; the command line; the screens; the application.
set(screens "base|l10n|data|data/export|core|core/services|core/services/desktop|core/theme|core/widgets|features/timer|features/history/logic|features/widget|features/tasks|features/history|features/settings|features/timer/screen")
set(rules
  "base="
  "l10n=base"
  "data=base"
  "data/export=base|data"
  "core=base|l10n|data|data/export|core/services"
  "core/services=base|l10n|data|data/export|core"
  "core/theme=base|l10n|core/widgets"
  "core/widgets=base|l10n|core/theme"
  "core/services/desktop=base|l10n|data|core|core/services|core/theme|core/widgets|sound_module"
  "features/timer=base|l10n|data|core|core/services"
  "features/history/logic=base|l10n|data"
  "features/widget=base|l10n|data|core|core/services|features/timer"
  "cli=base|l10n|data|data/export|core|core/services|features/timer|features/widget"
  "sound_module="
  "cloud_module=base|data"
  "features/tasks=${screens}"
  "features/history=${screens}"
  "features/settings=${screens}"
  "features/timer/screen=${screens}"
  "app=${screens}|cli"
)

set(layers)
foreach(rule IN LISTS rules)
  string(REPLACE "=" ";" parts "${rule}")
  list(GET parts 0 name)
  list(LENGTH parts n)
  set(allowed "")
  if(n GREATER 1)
    list(GET parts 1 allowed)
    string(REPLACE "|" ";" allowed "${allowed}")
  endif()
  list(APPEND layers "${name}")
  string(MAKE_C_IDENTIFIER "${name}" id)
  set(allowed_${id} ${allowed} ${name})
endforeach()

# The longest rule folder that holds `path`, or "" when none does.
function(layer_of path out)
  set(best "")
  string(LENGTH "${best}" best_len)
  foreach(name IN LISTS layers)
    string(LENGTH "${name}" len)
    string(FIND "${path}" "${name}/" at)
    if(at EQUAL 0 AND len GREATER best_len)
      set(best "${name}")
      set(best_len ${len})
    endif()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE files RELATIVE "${SRC}" "${SRC}/*.h" "${SRC}/*.cpp")
set(faults 0)
foreach(file IN LISTS files)
  layer_of("${file}" from)
  if(from STREQUAL "")
    continue()
  endif()
  string(MAKE_C_IDENTIFIER "${from}" id)
  file(STRINGS "${SRC}/${file}" includes REGEX "^#include \"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" header "${line}")
    if(NOT EXISTS "${SRC}/${header}")
      continue()  # generated or outside src
    endif()
    layer_of("${header}" to)
    if(to STREQUAL "" OR to IN_LIST allowed_${id})
      continue()
    endif()
    message(SEND_ERROR "${file} (${from}) includes ${header} (${to})")
    math(EXPR faults "${faults} + 1")
  endforeach()
endforeach()
if(faults GREATER 0)
  message(FATAL_ERROR "${faults} include(s) reach up the layers")
endif()
message(STATUS "Every include stays within its layer or below")
