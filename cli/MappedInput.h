#pragma once

#include "cli/Utf8Stream.h"

namespace cli {

// Converts what a regular file on fd holds from its offset on, through input, mapping it a
// window at a time instead of copying it with read(): for a simple task the copy costs as much
// as the conversion. Leaves fd's offset after the bytes it took (a character cut by the end is
// left), so that reading goes on from there: to the end of a file that grew meanwhile, and to
// the last call, which ends the stream. Takes nothing where fd is not such a file or cannot be
// mapped. Should the file shrink under the mapping, the run ends with an error message and exit
// status 1 rather than a bus error.
void TakeMappedFile(int fd, Utf8InputStream& input);

}  // namespace cli
