# The house drawn from its includes: every quoted include of src/ names its file from src/ (the room's
# folder first) and reaches only into the rooms its own room may include. Run as a script:
#
#   cmake -DSOURCE_DIR=<the project's top folder> -P tests/include_rules.cmake
#
# It lists every include that breaks a rule and fails when there is one. With -DSELF_TEST=<folder>
# it writes a small tree that breaks each rule once into that folder and fails unless the check finds
# exactly those includes.
cmake_minimum_required(VERSION 3.25)

# The rooms, from the bottom up, and what a file of each may include besides its own room. The store
# knows the files alone; the program (shell/main.cpp) wires the shell and the commands together.
set(rooms console ui store editor reports commands shell)
set(below_console)
set(below_ui console)
set(below_store console)
set(below_editor console ui store)
set(below_reports console ui store)
set(below_commands console ui store reports)
set(below_shell console ui store editor reports)
set(program_file shell/main.cpp)
set(below_program console ui store editor reports commands)
# Inside the console: each system's folder (and the file system in memory the tests put in its
# place) is reached from its own folder alone, and the file services' internals stay in the console.
set(system_folders console/posix console/windows console/memory)
set(console_internal console/files/internal.h)

# Appends to out_var a line for each include of the tree at src_root that breaks a rule.
function(check_tree src_root out_var)
  set(found)
  file(GLOB_RECURSE files RELATIVE ${src_root} ${src_root}/*.cpp ${src_root}/*.h)
  list(SORT files)
  foreach(file ${files})
    string(REGEX MATCH "^[^/]+" room ${file})
    if(NOT room IN_LIST rooms)
      string(REPLACE ";" ", " rooms_text "${rooms}")
      list(APPEND found "src/${file}: a file outside the rooms (${rooms_text})")
      continue()
    endif()
    set(may ${room} ${below_${room}})
    if(file STREQUAL program_file)
      set(may ${room} ${below_program})
    endif()
    string(REPLACE ";" ", " may_text "${may}")
    set(own_system "")
    foreach(folder ${system_folders})
      string(LENGTH "${folder}/" length)
      string(SUBSTRING "${file}" 0 ${length} start)
      if(start STREQUAL "${folder}/")
        set(own_system ${folder})
      endif()
    endforeach()
    file(STRINGS ${src_root}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line ${lines})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" included "${line}")
      string(REGEX MATCH "^[^/]+" included_room "${included}")
      if(NOT included MATCHES "/" OR NOT EXISTS ${src_root}/${included})
        list(APPEND found "src/${file}: \"${included}\" is no file of src/ named from its room")
      elseif(NOT included_room IN_LIST may)
        list(APPEND found "src/${file}: \"${included}\": ${room} may include only ${may_text}")
      else()
        foreach(folder ${system_folders})
          if(included MATCHES "^${folder}/" AND NOT folder STREQUAL own_system)
            list(APPEND found "src/${file}: \"${included}\": ${folder}/ is reached from its own folder alone")
          endif()
        endforeach()
        if(included STREQUAL console_internal AND NOT room STREQUAL console)
          list(APPEND found "src/${file}: \"${included}\" is the console's own")
        endif()
      endif()
    endforeach()
  endforeach()
  set(${out_var} ${found} PARENT_SCOPE)
endfunction()

if(DEFINED SELF_TEST)
  # One break of each rule, beside includes that keep them.
  file(REMOVE_RECURSE ${SELF_TEST})
  set(tree ${SELF_TEST}/src)
  foreach(header console/console.h console/files/internal.h console/posix/names.h console/windows/names.h
                 ui/context.h store/store.h editor/form.h reports/reports.h commands/commands.h shell/shell.h)
    file(WRITE ${tree}/${header} "#pragma once\n")
  endforeach()
  file(WRITE ${tree}/console/files/record_files.cpp
       "#include \"console/files/internal.h\"\n#include \"console/posix/names.h\"\n")
  file(WRITE ${tree}/console/posix/host_io.cpp "#include \"console/posix/names.h\"\n#include \"console/windows/names.h\"\n")
  file(WRITE ${tree}/store/records.cpp "#include \"store/store.h\"\n#include \"console/console.h\"\n#include \"ui/context.h\"\n")
  file(WRITE ${tree}/ui/toolkit.h "  #  include \"ui/context.h\"\n#include \"editor/form.h\"\n#include <vector>\n")
  file(WRITE ${tree}/reports/listing.cpp "#include \"console/files/internal.h\"\n#include \"listing.h\"\n")
  file(WRITE ${tree}/shell/shell.cpp "#include \"editor/form.h\"\n#include \"commands/commands.h\"\n")
  file(WRITE ${tree}/shell/main.cpp "#include \"commands/commands.h\"\n#include \"shell/shell.h\"\n")
  file(WRITE ${tree}/tools/extra.cpp "\n")
  check_tree(${tree} found)
  set(expected
      "src/console/files/record_files.cpp: \"console/posix/names.h\": console/posix/ is reached from its own folder alone"
      "src/console/posix/host_io.cpp: \"console/windows/names.h\": console/windows/ is reached from its own folder alone"
      "src/reports/listing.cpp: \"console/files/internal.h\" is the console's own"
      "src/reports/listing.cpp: \"listing.h\" is no file of src/ named from its room"
      "src/shell/shell.cpp: \"commands/commands.h\": shell may include only shell, console, ui, store, editor, reports"
      "src/store/records.cpp: \"ui/context.h\": store may include only store, console"
      "src/tools/extra.cpp: a file outside the rooms (console, ui, store, editor, reports, commands, shell)"
      "src/ui/toolkit.h: \"editor/form.h\": ui may include only ui, console")
  if(NOT found STREQUAL expected)
    string(REPLACE ";src/" "\nsrc/" found_lines "${found}")
    message(FATAL_ERROR "the check found:\n${found_lines}\nnot the breaks the tree holds")
  endif()
  message(STATUS "the check finds each break of the rules")
  return()
endif()

check_tree(${SOURCE_DIR}/src found)
if(found)
  string(REPLACE ";src/" "\nsrc/" found_lines "${found}")
  message(FATAL_ERROR "includes that break the rooms' rules:\n${found_lines}")
endif()
message(STATUS "every include of src/ keeps to the rooms' rules")
