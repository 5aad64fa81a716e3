#pragma once

// The processor's vector features, as glibc found them at start (CPU_FEATURE_ACTIVE). libgcc's
// __builtin_cpu_supports asks the processor again with cpuid, an instruction that traps in a
// virtual machine and costs microseconds a time there.
#ifdef __x86_64__
#ifdef __clang__
// glibc 2.36 spells bool the C way in this header, which clang does not take in C++.
#define _Bool bool
#include <sys/platform/x86.h>
#undef _Bool
#else
#include <sys/platform/x86.h>
#endif
#endif
