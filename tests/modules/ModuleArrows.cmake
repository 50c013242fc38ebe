# Compiles probes with each module's include directories and definitions:
# every folder the module must not see is missing to it, its own folder is
# there, and a real include of a module it does not link fails to compile.
#   cmake -DCOMPILER=c++ -DWORK=dir -DARROWS=module|folder|hidden...,... \
#         -D<module>_INCLUDES=... -D<module>_DEFINITIONS=... -P ModuleArrows.cmake
string(REPLACE "," ";" arrows "${ARROWS}")
set(failures 0)

# Sets ok to whether source compiles with the module's flags, and output to what the compiler said.
function(compile module name source)
    set(probe ${WORK}/${module}-${name}.cpp)
    file(WRITE ${probe} "${source}")
    set(includes ${${module}_INCLUDES})
    set(definitions ${${module}_DEFINITIONS})
    # The compiler's own system directory, given as -I, would hide its C++ headers' next ones.
    list(REMOVE_ITEM includes /usr/include)
    list(TRANSFORM includes PREPEND -I)
    list(TRANSFORM definitions PREPEND -D)
    execute_process(COMMAND ${COMPILER} -std=c++20 -fPIC -fsyntax-only ${includes} ${definitions} ${probe}
                    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(result EQUAL 0)
        set(ok TRUE PARENT_SCOPE)
    else()
        set(ok FALSE PARENT_SCOPE)
    endif()
    set(output "${out}" PARENT_SCOPE)
endfunction()

function(fail message)
    message(SEND_ERROR "${message}")
endfunction()

foreach(arrow IN LISTS arrows)
    string(REPLACE "|" ";" fields "${arrow}")
    list(GET fields 0 module)
    list(GET fields 1 folder)
    list(LENGTH fields count)
    set(hidden)
    if(count GREATER 2)
        list(GET fields 2 hidden)
        separate_arguments(hidden UNIX_COMMAND "${hidden}")
    endif()
    # No module sees the entry point, the tests or the benchmarks.
    list(APPEND hidden app tests bench)
    # Every module folder holds its CMakeLists.txt, whatever its sources are called.
    set(source "#if !__has_include(\"${folder}/CMakeLists.txt\")\n#error ${module} does not see ${folder}/\n#endif\n")
    foreach(other IN LISTS hidden)
        string(APPEND source "#if __has_include(\"${other}/CMakeLists.txt\")\n#error ${module} sees ${other}/\n#endif\n")
    endforeach()
    compile(${module} folders "${source}")
    if(NOT ok)
        fail("${output}")
    endif()
endforeach()

# A real header of a module that core does not link, beside one of its own.
compile(scrivlock_core own "#include \"core/Text.h\"\nText text;\n")
if(NOT ok)
    fail("core's own header does not compile in core:\n${output}")
endif()
compile(scrivlock_core wrong "#include \"cipher/Cipher.h\"\n")
if(ok OR NOT output MATCHES "cipher/Cipher\\.h['\"]?:? (No such file|file not found)")
    fail("an include of the cipher in core did not fail for want of the file:\n${output}")
endif()
