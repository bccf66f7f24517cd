// The escapes in which probe subcommands take texts that hold control
// characters: \e ESC, \a BEL, \n, \t, \\ and \xHH (one byte); every other
// byte, and a backslash that starts none of these, stands for itself.
#pragma once

#include <string>
#include <string_view>

namespace probe {

std::string unescape(std::string_view text);

} // namespace probe
