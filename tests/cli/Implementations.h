#pragma once

// Parameters for the tests that run once for every implementation of the block loops: those the
// processor lacks are skipped with a message saying so.

#include "cli/blocks/Implementation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

inline std::vector<cli::Implementation> EveryImplementation()
{
    std::vector<cli::Implementation> all;
    for (const cli::ImplementationInfo& info : cli::Implementations())
        all.push_back(info.id);
    return all;
}

inline std::string ImplementationTestName(const ::testing::TestParamInfo<cli::Implementation>& info)
{
    std::string name(cli::InfoOf(info.param).name);
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

// In a test's SetUp or at its start: skips it where the processor lacks the implementation.
#define KESTRINO_SKIP_UNAVAILABLE(implementation)                                                  \
    if (const cli::ImplementationInfo& info = cli::InfoOf(implementation); !info.available)        \
    GTEST_SKIP() << "this processor has no " << info.name

namespace cli {
// Names the implementation in the messages of a failed test.
inline void PrintTo(Implementation implementation, std::ostream* out)
{
    *out << InfoOf(implementation).name;
}
}  // namespace cli
