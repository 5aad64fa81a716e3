// Ends the target that TargetBegin.h set.
#ifdef __clang__
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#undef KESTRINO_TARGET_PUSH
#undef KESTRINO_PRAGMA
#undef KESTRINO_TARGET
