#pragma once
// The effect host's work: load the library from the descriptor it was given, then answer
// runs over the socket until the program closes it (see effecthostwire.h).

// Loads the library and serves runs; `libraryName` is the file the copy was made from,
// named in the loader's reasons. Returns the process's exit status.
int Serve(const char* libraryName);
