# cmake -DSOURCE_DIR=<src> -P check_layers.cmake
cmake_minimum_required(VERSION 3.25)
# The program's layers, from the bottom up. A module may include its own headers and those of the
# modules it lists, and nothing else; every folder of src/ must be listed, so a new module says where
# it stands. The GTK-facing parts of three modules are components of their own (".app"): their cores
# stay free of GTK, WebKit and the running application, and are tested without them. Above the
# framework, events are sent only through events::emit, never by a name written at the call.
#
#   base          error json url local_time
#   framework     the framework's core: runtime, registry, access check, embedded files, updater
#   domain        config ent_client session dashboard
#   events        the catalogue of the page's events, their payloads and the one function that sends them
#   cores         poller chat_ws commands       (feature cores: no GTK, no application)
#   bindings      framework.app tray call poller.app chat_ws.app   (GTK, WebKit, D-Bus, the App)
#   shell         start-up, set-up hook, command table: puts everything together
set(allowed_error "")
set(allowed_json "")
set(allowed_url "")
set(allowed_local_time "")
set(allowed_framework json)
set(allowed_config error json local_time framework)
set(allowed_ent_client error json url local_time framework)
set(allowed_session error json framework ent_client)
set(allowed_dashboard error json framework ent_client session)
set(allowed_events json ent_client dashboard)
set(allowed_poller error json local_time framework config ent_client session dashboard events)
set(allowed_chat_ws error json url framework config ent_client session events)
set(allowed_commands error json framework config ent_client session dashboard)
set(allowed_framework.app json url framework)
set(allowed_tray error framework framework.app config session events commands)
set(allowed_call error json url framework framework.app ent_client session events tray chat_ws)
set(allowed_poller.app framework framework.app config session dashboard events poller)
set(allowed_chat_ws.app framework framework.app config session events chat_ws tray)
set(allowed_shell app error json framework framework.app config ent_client session chat_ws commands events
  poller.app chat_ws.app tray call)

# The component of a path under src/ (a source, or the target of an include).
function(component_of path out)
  string(REGEX MATCH "^[^/]+" module "${path}")
  if(path MATCHES "^framework/(app|bridge|builder|core_operations|event_loop|events|scheme|window|tray)\\.[a-z]+$"
     OR path MATCHES "^framework/plugins/"
     OR path MATCHES "^poller/start\\."
     OR path MATCHES "^chat_ws/(start\\.|announce_app\\.)")
    set(${out} "${module}.app" PARENT_SCOPE)
  else()
    set(${out} "${module}" PARENT_SCOPE)
  endif()
endfunction()

set(faults "")
file(GLOB modules LIST_DIRECTORIES true RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*)
foreach(module IN LISTS modules)
  if(IS_DIRECTORY ${SOURCE_DIR}/${module} AND NOT DEFINED allowed_${module})
    string(APPEND faults "\n  src/${module}/ is not in the layers: give it its place and its allowed modules")
  endif()
endforeach()

file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.cpp ${SOURCE_DIR}/*.hpp ${SOURCE_DIR}/*.h)
list(FILTER sources INCLUDE REGEX "/")  # the entry point, alone at the top, calls the shell only
foreach(source IN LISTS sources)
  component_of("${source}" from)
  file(STRINGS ${SOURCE_DIR}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"/]+/")
  # Events go through events::emit, which names them from the catalogue and writes their payload.
  if(NOT from MATCHES "^(framework|framework\\.app|events)$")
    file(STRINGS ${SOURCE_DIR}/${source} literal_emits REGEX "emit\\([ \t]*\"")
    foreach(line IN LISTS literal_emits)
      string(STRIP "${line}" line)
      string(APPEND faults "\n  ${source} sends an event by a name of its own, not through events::emit: ${line}")
    endforeach()
  endif()
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" target "${line}")
    component_of("${target}" to)
    if(NOT to STREQUAL from AND NOT to IN_LIST allowed_${from})
      string(APPEND faults "\n  ${source} (${from}) includes ${target} (${to})")
    endif()
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR "the layers do not hold:${faults}")
endif()
list(LENGTH sources count)
message(STATUS "${count} files of every module include only what their layer allows")
