// Sets the instructions the compiler may use for every function from here to TargetEnd.h, in a
// file of block loops for one instruction set:
//
//     #include <...>  // every header first, so that nothing of theirs is built for the target
//     #define KESTRINO_TARGET "avx2"
//     #include "cli/blocks/TargetBegin.h"
//     ...
//     #include "cli/blocks/TargetEnd.h"
//
// Such a file is called only where Implementations.cpp finds the processor has what it needs.
// No include guard: a file may set its target once, and only once.
#ifndef KESTRINO_TARGET
#error "KESTRINO_TARGET names the instructions of the file"
#endif

#define KESTRINO_PRAGMA(words) _Pragma(#words)
#ifdef __clang__
#define KESTRINO_TARGET_PUSH(isa)                                                                  \
    KESTRINO_PRAGMA(clang attribute push(__attribute__((target(isa))), apply_to = function))
#else
#define KESTRINO_TARGET_PUSH(isa) KESTRINO_PRAGMA(GCC push_options) KESTRINO_PRAGMA(GCC target(isa))
#endif
KESTRINO_TARGET_PUSH(KESTRINO_TARGET)
