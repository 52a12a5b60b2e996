#pragma once
// REQUIRES(condition): a precondition stated in code where the header's "REQUIRES:" comment
// states it in words. The sanitizer build (TARVIMO_SANITIZE, which defines TARVIMO_CONTRATOS)
// checks it and aborts naming the place; every other build compiles the condition without
// evaluating it, so it costs nothing and still has to stay valid code. Any layer may use it:
// this header is on every target's include path (its own view), unlike the engine's others.

#include <cstdio>
#include <cstdlib>

#if defined(TARVIMO_CONTRATOS)
#define REQUIRES(condicion)                                                                     \
  ((condicion)                                                                                  \
       ? static_cast<void>(0)                                                                   \
       : (std::fprintf(stderr, "%s:%d: REQUIRES failed: %s\n", __FILE__, __LINE__, #condicion), \
          std::abort()))
#else
#define REQUIRES(condicion) static_cast<void>(sizeof(!(condicion)))
#endif
