#pragma once

#include <string>

// How a run of kestrino-conv (or kestrino-conv-qt) ends: every fault travels as a value to the
// one place that tells it on standard error and picks the exit status, here.
namespace cli {

enum class ExitStatus {
    Success = 0,
    Failure = 1,  // input unread or not UTF-8, a conversion or output that failed
    Usage = 2,    // a wrong command line
};

enum class FaultKind {
    // The command line (exit status 2, with the usage after the message).
    NoTask,
    UnknownTask,
    UnknownTarget,
    TargetNotTaken,
    MissingValue,
    UnknownArgument,
    UnsupportedCodePage,
    UnknownImplementation,
    UnavailableImplementation,
    // The run (exit status 1).
    CannotRead,
    NotUtf8,
    CannotWrite,
    Conversion,
    CannotHandOn,
};

struct Fault {
    FaultKind kind;
    std::string detail;  // the argument, offset, path, or the library's message
    int error = 0;       // errno where a system call failed
};

// What ends the run: tells the fault, if any, and returns the exit status. A broken pipe (the
// reader of standard output went away, as `| head` does) ends the run quietly with success: the
// reader has all it wanted.
int Finish(const Fault* fault);

// The usage text with every task of the table.
std::string Usage();

}  // namespace cli
