#pragma once

#include <string>
#include <string_view>
#include <vector>

// The block loops of the character maps and of the UTF-8 check come in one implementation for
// each instruction set. The processor is asked once which it has; the best of those is used,
// unless KESTRINO_CONV_IMPLEMENTATION names another (for tests and for comparing them), or is
// "list", which asks for the list below.
namespace cli {

// In the order of preference. Each one uses the loops of those after it for whatever it has no
// loop of its own for: the AVX-512 loops of VBMI2 do the tasks that change the lengths of
// characters, the other AVX-512 loops those that keep them, and AVX2 all of them.
enum class Implementation { Avx512Vbmi2, Avx512, Avx2, Portable };

struct ImplementationInfo {
    Implementation id;
    std::string_view name;
    // The processor features it needs, as glibc names them, and those this processor lacks.
    std::vector<std::string_view> features;
    std::vector<std::string_view> missing;
    // Whether this processor has all it needs, and all that those after it need.
    bool available;
};

// Every implementation there is on this machine's architecture, in the order of preference.
const std::vector<ImplementationInfo>& Implementations();

const ImplementationInfo& InfoOf(Implementation implementation);

// The implementation the programs use: the one the variable names, or the first available.
Implementation ChosenImplementation();

constexpr const char* ImplementationVariable = "KESTRINO_CONV_IMPLEMENTATION";

// What the variable asks of a program.
struct ImplementationRequest {
    enum class Kind { Best, Named, List, Unknown, Unavailable } kind;
    std::string_view value;
};
ImplementationRequest RequestedImplementation();

// One line for each implementation: its name, whether this processor has it (and which of them
// the programs use), and the features it needs.
std::string ImplementationList();

}  // namespace cli
