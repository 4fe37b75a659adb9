// The texts of messages that name files, as the program says them whatever
// the length of the test's folder (TMPDIR may be long): a path too long for
// the 255 characters of a message gives way in its middle, never the
// reason after it.
#pragma once

#include "runtime/text_utils.h"

#include <string>

namespace kav::testing {

// A symbolic link refused by the rule of saves (another user's link in a
// folder that others can write): the file named once; a link on the way to
// it named as well, in at most 80 characters.
inline std::string LinkRefusal(const std::string& path, const std::string& link, bool writing)
{
    return TextNamingPath({}, path,
                          std::string(writing ? " could not be saved: " : " could not be read: ") +
                              (link == path ? std::string("it is a symbolic link that")
                                            : "the symbolic link " + TextNamingPath({}, link, {}, 80)) +
                              " belongs to another user and lies in a folder that others can write; such a link is "
                              "not followed.");
}

// A message that names path between before and after, as it is shown.
inline std::string NamingPath(const std::string& before, const std::string& path, const std::string& after)
{
    return TextNamingPath(before, path, after);
}

} // namespace kav::testing
