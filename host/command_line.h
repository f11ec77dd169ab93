#pragma once
// The arguments the application receives: the program's own arguments, without the program path.

#include <string>
#include <vector>

namespace host {

// UTF-16 to UTF-8, strict: a null input, an unpaired surrogate or an empty result give an empty string.
// The input is read up to its terminator, at most 32,767 units.
std::string Utf16ToUtf8(const char16_t *wide);

// Every argument after the program path, in order. An argument that is not valid text (it is decoded
// strictly, then converted with Utf16ToUtf8) becomes an empty string in its place.
std::vector<std::string> ReadCommandLineArguments(int argc, const char *const *argv);

}  // namespace host
