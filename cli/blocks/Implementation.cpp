/*
 * Builds, once per process, a table of the instruction-set implementations in order of preference,
 * each with the processor features glibc found, and answers from it which implementation runs and
 * which loop each task gets. Rows holds the fixed table; Infos walks it backwards, so an entry is
 * available only when it and every entry after it are. ChosenImplementation reads the environment
 * variable once and picks the named entry or the first available one. The loop lookups go through
 * FirstFrom, which falls back along the rows to the first that has the loop; the portable row has
 * no firstBadBlock, so FirstBadBlockFor can return nullptr.
 */
#include "cli/blocks/Implementation.h"

#include "cli/blocks/Blocks.h"

#include <cstdlib>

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

namespace cli {
namespace {

struct Feature {
    std::string_view name;
    bool active;
};
// Stringifies the argument, so a feature's shown name is spelled exactly as glibc's
// CPU_FEATURE_ACTIVE takes it.
#define KESTRINO_FEATURE(name)                                                                     \
    Feature                                                                                        \
    {                                                                                              \
#name, bool(CPU_FEATURE_ACTIVE(name))                                                      \
    }

struct Row {
    Implementation id;
    std::string_view name;
    std::vector<Feature> features;
    const BlockKernels* kernels;
};

// The implementations in the order of preference, each with the features its file is built for
// (its KESTRINO_TARGET). The processor is asked here, once.
const std::vector<Row>& Rows()
{
    // A function-local static, filled on the first call, so the features are read at that point
    // and never again.
    static const std::vector<Row> rows = {
#ifdef __x86_64__
        {Implementation::Avx512Vbmi2,
         "avx512-vbmi2",
         {KESTRINO_FEATURE(AVX512F), KESTRINO_FEATURE(AVX512BW), KESTRINO_FEATURE(AVX512_VBMI),
          KESTRINO_FEATURE(AVX512_VBMI2), KESTRINO_FEATURE(AVX512_BITALG), KESTRINO_FEATURE(GFNI),
          KESTRINO_FEATURE(POPCNT), KESTRINO_FEATURE(BMI1), KESTRINO_FEATURE(BMI2)},
         &Avx512Vbmi2Kernels},
        {Implementation::Avx512,
         "avx512",
         {KESTRINO_FEATURE(AVX512F), KESTRINO_FEATURE(AVX512BW), KESTRINO_FEATURE(AVX512_VBMI)},
         &Avx512Kernels},
        {Implementation::Avx2, "avx2", {KESTRINO_FEATURE(AVX2)}, &Avx2Kernels},
#endif
        {Implementation::Portable, "portable", {}, &PortableKernels},
    };
    return rows;
}

const std::vector<ImplementationInfo>& Infos()
{
    static const std::vector<ImplementationInfo> infos = [] {
        std::vector<ImplementationInfo> made;
        // Starts true because nothing follows the last row, portable, which needs no features.
        bool restAvailable = true;  // of the implementations after this one
        // From the back, so each row knows whether all rows after it are available; if AVX2 is
        // missing, avx512 is unavailable even when its own three features are there.
        for (auto row = Rows().rbegin(); row != Rows().rend(); ++row) {
            ImplementationInfo info{row->id, row->name, {}, {}, restAvailable};
            for (const Feature& feature : row->features) {
                info.features.push_back(feature.name);
                if (!feature.active) {
                    info.missing.push_back(feature.name);
                    info.available = false;
                }
            }
            restAvailable = info.available;
            // Inserting at the front puts the entries back in the order of preference.
            made.insert(made.begin(), std::move(info));
        }
        return made;
    }();
    return infos;
}

// The rows from the implementation on: the first of them with a loop for something has it.
template <typename Pick>
auto FirstFrom(Implementation implementation, Pick pick)
{
    // Starts as a null value of the loop's type; the !found test keeps the first non-null pick.
    // Since the enum runs Avx512Vbmi2 < Avx512 < Avx2 < Portable, row.id >= implementation selects
    // that row and those after it. For example, if Avx512's runFor returns nullptr for some rules,
    // Avx2's loop is used.
    decltype(pick(*Rows().front().kernels)) found{};
    for (const Row& row : Rows())
        if (row.id >= implementation && !found)
            found = pick(*row.kernels);
    return found;
}

}  // namespace

const std::vector<ImplementationInfo>& Implementations()
{
    return Infos();
}

const ImplementationInfo& InfoOf(Implementation implementation)
{
    for (const ImplementationInfo& info : Infos())
        if (info.id == implementation)
            return info;
    // Portable is the last row on every architecture, so an unmatched id falls back to it.
    return Infos().back();  // portable, which every architecture has
}

ImplementationRequest RequestedImplementation()
{
    const char* const variable = std::getenv(ImplementationVariable);
    // An unset variable is treated like an empty one, which asks for the best.
    const std::string_view value = variable == nullptr ? "" : variable;
    if (value.empty())
        return {ImplementationRequest::Kind::Best, value};
    if (value == "list")
        return {ImplementationRequest::Kind::List, value};
    // A known name whose entry is unavailable is reported as Unavailable rather than Unknown.
    for (const ImplementationInfo& info : Infos())
        if (info.name == value)
            return {info.available ? ImplementationRequest::Kind::Named
                                   : ImplementationRequest::Kind::Unavailable,
                    value};
    return {ImplementationRequest::Kind::Unknown, value};
}

Implementation ChosenImplementation()
{
    // Computed once, so later changes to the variable have no effect. Only a Named request narrows
    // the search; Best, List, Unknown and Unavailable all take the first available entry.
    static const Implementation chosen = [] {
        const ImplementationRequest request = RequestedImplementation();
        for (const ImplementationInfo& info : Infos())
            if (info.available &&
                (request.kind != ImplementationRequest::Kind::Named || info.name == request.value))
                return info.id;
        return Implementation::Portable;
    }();
    return chosen;
}

std::string ImplementationList()
{
    std::string list;
    for (const ImplementationInfo& info : Infos()) {
        list += info.name;
        // Marks the entry in use (使用中), one that is available (使用可) or one that is not (使用不可).
        list += info.id == ChosenImplementation() ? "  使用中"
                : info.available                  ? "  使用可"
                                                  : "  使用不可";
        for (const std::string_view feature : info.features) {
            list += ' ';
            list += feature;
            // Appends (なし), meaning none, after each feature this processor lacks.
            for (const std::string_view missing : info.missing)
                if (missing == feature)
                    list += "(なし)";
        }
        list += '\n';
    }
    return list;
}

Utf8BlockRun BlockRunFor(const Utf8Blocks& blocks, Implementation implementation)
{
    // blocks is captured by reference; runFor may return nullptr for rules a set has no loop for,
    // which sends the search on to the next row.
    return FirstFrom(implementation,
                     [&](const BlockKernels& kernels) { return kernels.runFor(blocks); });
}

WidthRun WidenRunFor(Implementation implementation)
{
    return FirstFrom(implementation, [](const BlockKernels& kernels) { return kernels.widen; });
}

WidthRun NarrowRunFor(Implementation implementation)
{
    return FirstFrom(implementation, [](const BlockKernels& kernels) { return kernels.narrow; });
}

FirstBadBlock FirstBadBlockFor(Implementation implementation)
{
    return FirstFrom(implementation,
                     [](const BlockKernels& kernels) { return kernels.firstBadBlock; });
}

}  // namespace cli
