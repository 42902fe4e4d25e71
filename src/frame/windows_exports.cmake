# The module-definition file of velk600.dll, made from include/velk600.h and the fixed ordinals
# of velk600_ordinals.txt: every routine the header declares with VELK_CALL is exported by its
# plain name; the listed ones at their ordinals, the others (the library's extensions) at
# ordinals from 430 on, in header order, so that a routine added to the header is exported
# without further ado and no unlisted one ever takes a number of the fixed range. Nothing else
# is exported. 32-bit routines are __stdcall: the file names each by its decorated symbol
# (NAME@bytes, the bytes of its arguments) and the link strips the decoration from the export
# (--kill-at), which keeps it in the import library for hosts compiled against the header.
#
# Sets VELK_DEF_FILE to the file written.
set(velk_header ${PROJECT_SOURCE_DIR}/include/velk600.h)
set(velk_ordinal_table ${CMAKE_CURRENT_LIST_DIR}/velk600_ordinals.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${velk_header} ${velk_ordinal_table})

# NAME -> argument bytes of every declaration "VELK_CALL NAME(arguments)" of the header.
file(READ ${velk_header} velk_header_text)
string(REGEX MATCHALL "VELK_CALL[ ]+[A-Z][A-Z0-9_]*[ ]*\\([^)]*\\)" velk_declarations
       "${velk_header_text}")
set(velk_declared_names "")
foreach(declaration IN LISTS velk_declarations)
  string(REGEX REPLACE "[\r\n]" " " declaration "${declaration}")
  string(REGEX MATCH "VELK_CALL[ ]+([A-Z][A-Z0-9_]*)[ ]*\\(([^)]*)\\)" ignored "${declaration}")
  set(name ${CMAKE_MATCH_1})
  string(STRIP "${CMAKE_MATCH_2}" arguments)
  set(bytes 0)
  if(NOT arguments STREQUAL "void")
    string(REPLACE "," ";" argument_list "${arguments}")
    foreach(argument IN LISTS argument_list)
      # On the 32-bit stack a double and a 64-bit integer take 8 bytes; a pointer and every
      # narrower number 4.
      if(argument MATCHES "\\*")
        math(EXPR bytes "${bytes} + 4")
      elseif(argument MATCHES "^[ ]*(const[ ]+)?(double|u?int64_t|(unsigned[ ]+)?long[ ]+long)[ ]")
        math(EXPR bytes "${bytes} + 8")
      elseif(argument MATCHES
             "^[ ]*(const[ ]+)?(u?int(8|16|32)_t|(unsigned[ ]+|signed[ ]+)?(char|short|int|long)|unsigned|size_t|float|bool)[ ]")
        math(EXPR bytes "${bytes} + 4")
      else()
        message(FATAL_ERROR "velk600.def: no stack size known for '${argument}' of ${name}")
      endif()
    endforeach()
  endif()
  list(APPEND velk_declared_names ${name})
  set(velk_bytes_${name} ${bytes})
endforeach()

# The export line of NAME at ORDINAL.
function(velk_export_line name ordinal out)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(${out} "  ${name}@${velk_bytes_${name}} @${ordinal}\n" PARENT_SCOPE)
  else()
    set(${out} "  ${name} @${ordinal}\n" PARENT_SCOPE)
  endif()
endfunction()

set(velk_exports "")
set(velk_listed "")
set(expected_ordinal 1)
file(STRINGS ${velk_ordinal_table} velk_ordinal_lines REGEX "^[0-9]")
foreach(line IN LISTS velk_ordinal_lines)
  if(NOT line MATCHES "^([0-9]+) ([A-Z][A-Z0-9_]*)$")
    message(FATAL_ERROR "velk600_ordinals.txt: cannot read '${line}'")
  endif()
  set(ordinal ${CMAKE_MATCH_1})
  set(name ${CMAKE_MATCH_2})
  if(NOT ordinal EQUAL expected_ordinal OR NOT DEFINED velk_bytes_${name})
    message(FATAL_ERROR "velk600_ordinals.txt: ${ordinal} ${name} is out of order or not declared")
  endif()
  velk_export_line(${name} ${ordinal} export_line)
  string(APPEND velk_exports "${export_line}")
  list(APPEND velk_listed ${name})
  math(EXPR expected_ordinal "${expected_ordinal} + 1")
endforeach()
set(ordinal 430)
foreach(name IN LISTS velk_declared_names)
  if(NOT name IN_LIST velk_listed)
    velk_export_line(${name} ${ordinal} export_line)
    string(APPEND velk_exports "${export_line}")
    math(EXPR ordinal "${ordinal} + 1")
  endif()
endforeach()

set(VELK_DEF_FILE ${PROJECT_BINARY_DIR}/velk600.def)
file(CONFIGURE OUTPUT ${VELK_DEF_FILE} CONTENT "LIBRARY velk600.dll\nEXPORTS\n${velk_exports}" @ONLY)
