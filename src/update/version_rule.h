// The client's version file on the download server and its local copy: a JSON object whose
// "version" is dotted numbers (or a bare number), and the rule that says whether the server's
// version asks for the patch.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace orlo {

// The "version" member as text (a number as its decimal text); empty when the object has none.
// Nothing when the text is no JSON object.
std::optional<std::string> VersionOf(std::string_view json_text);

// True when the local version is empty or some remote part is larger than the local part at
// its place (parts that are no number count as 0). A larger local part does not end the walk.
bool CheckVersionNeedUpate(std::string_view local, std::string_view remote);

}  // namespace orlo
