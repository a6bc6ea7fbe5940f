// The placeholders a served text may hold: the scenario's base address, and the port and key
// text of each of its game servers, known only once their listeners are bound.
#pragma once
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace orlo::devserver {

struct GameAddress {
    int port = 0;
    std::string key_text;  // the pass-word enciphered with the shared phrase, as a server list carries it
};

// By game server name.
using GameAddresses = std::map<std::string, GameAddress, std::less<>>;

// "{base}" becomes base. "{port:NAME}" with its double quotes becomes the port as a bare number,
// so a JSON document can hold a number there; {port:NAME} elsewhere becomes the digits and
// {key:NAME} the key text. A name not in games is left as written.
std::string ReplacePlaceholders(std::string_view text, std::string_view base, const GameAddresses& games);

// The game server names the text's {port:...} and {key:...} placeholders refer to, in order.
std::vector<std::string> PlaceholderNames(std::string_view text);

// Letters, digits, "-", "_" and ".": scenario and game server names, and what a placeholder
// may name.
bool ValidName(std::string_view name);

}  // namespace orlo::devserver
