# Compiles two one-line files with a target's include directories: PERMITIDO must compile and
# PROHIBIDO must fail because its header is not found. The first shows that the second fails
# for the header alone, not for a compiler or flag that does not work here.
#
# cmake -DCOMPILADOR=... -DINCLUDES=a;b -DPERMITIDO=store/tabla.h -DPROHIBIDO=xbase/btree.h
#       -DTRABAJO=dir -P comprobar.cmake
foreach(variable COMPILADOR INCLUDES PERMITIDO PROHIBIDO TRABAJO)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "falta ${variable}")
  endif()
endforeach()

set(banderas -std=c++20 -fsyntax-only)
foreach(directorio ${INCLUDES})
  list(APPEND banderas -I${directorio})
endforeach()
file(MAKE_DIRECTORY ${TRABAJO})

function(compilar cabecera resultado salida)
  string(MAKE_C_IDENTIFIER ${cabecera} nombre)
  set(fuente ${TRABAJO}/${nombre}.cpp)
  file(WRITE ${fuente} "#include \"${cabecera}\"\n")
  execute_process(COMMAND ${COMPILADOR} ${banderas} ${fuente}
                  RESULT_VARIABLE estado OUTPUT_VARIABLE texto ERROR_VARIABLE texto)
  set(${resultado} ${estado} PARENT_SCOPE)
  set(${salida} "${texto}" PARENT_SCOPE)
endfunction()

compilar(${PERMITIDO} estado texto)
if(NOT estado EQUAL 0)
  message(FATAL_ERROR "${PERMITIDO} no compila:\n${texto}")
endif()
compilar(${PROHIBIDO} estado texto)
if(estado EQUAL 0)
  message(FATAL_ERROR "${PROHIBIDO} se ve y no debería")
endif()
string(REGEX REPLACE "[.]" "[.]" patron ${PROHIBIDO})
if(NOT texto MATCHES "${patron}")
  message(FATAL_ERROR "${PROHIBIDO} falla por otra cosa:\n${texto}")
endif()
message(STATUS "${PERMITIDO} se ve; ${PROHIBIDO} no")
