#pragma once

// What a libFuzzer target does when one of its invariants breaks: say which, and abort so
// that libFuzzer keeps the input as crash-*.

#include <QString>

#include <cstdio>
#include <cstdlib>

inline void Require(bool condition, const char* what)
{
    if (condition)
        return;
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

inline void Require(bool condition, const char* what, const QString& detail)
{
    if (condition)
        return;
    std::fprintf(stderr, "invariant broken: %s\n  %s\n", what, detail.toUtf8().constData());
    std::abort();
}
