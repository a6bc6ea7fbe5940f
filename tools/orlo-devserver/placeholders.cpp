/*
 * Scans for placeholders by trying to parse one at each double quote or opening brace.
 * ReplacePlaceholders copies the text through, splicing in the base address, a port number or a
 * key text. PlaceholderNames reports which game server names the text refers to. ValidName checks
 * a name against the same character set the parser accepts.
 */
#include "placeholders.h"

#include <optional>

namespace orlo::devserver {
namespace {

enum class Kind { Base, Port, Key };

struct Placeholder {
    Kind kind;
    std::string_view name;
    std::size_t end;  // just past it
    bool quoted;      // "{port:NAME}" with its quotes
};

bool NameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.';
}

// The placeholder that begins at text[at], if one does.
std::optional<Placeholder> At(std::string_view text, std::size_t at) {
    std::string_view rest = text.substr(at);
    if (rest.starts_with('"')) {
        auto inner = At(text, at + 1);
        // Only a port placeholder takes its quotes, and only when the closing quote follows it at
        // once; for "{key:x}" the opening quote is copied as a plain character and {key:x} is then
        // found one position later.
        if (inner && inner->kind == Kind::Port && inner->end < text.size() && text[inner->end] == '"') {
            inner->end += 1;
            inner->quoted = true;
            return inner;
        }
        return std::nullopt;
    }
    if (rest.starts_with("{base}")) return Placeholder{Kind::Base, {}, at + 6, false};
    for (auto [prefix, kind] : {std::pair{std::string_view("{port:"), Kind::Port}, {"{key:", Kind::Key}}) {
        if (!rest.starts_with(prefix)) continue;
        std::size_t n = prefix.size();
        while (n < rest.size() && NameChar(rest[n])) ++n;
        // An empty name, a character outside the name set, or text that ends before "}" means no
        // placeholder; "{port:}" and "{port:a b}" are both left as written.
        if (n == prefix.size() || n == rest.size() || rest[n] != '}') return std::nullopt;
        // The end lies just past the closing brace: "{port:ab}" at 0 gives n = 8 and end = 9.
        return Placeholder{kind, rest.substr(prefix.size(), n - prefix.size()), at + n + 1, false};
    }
    return std::nullopt;
}

}  // namespace

std::string ReplacePlaceholders(std::string_view text, std::string_view base, const GameAddresses& games) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        auto p = (text[i] == '"' || text[i] == '{') ? At(text, i) : std::nullopt;
        // A base placeholder carries no name, so only port and key placeholders are looked up.
        auto game = p && p->kind != Kind::Base ? games.find(p->name) : games.end();
        if (p && p->kind == Kind::Base) {
            out.append(base);
        } else if (p && game != games.end()) {
            out.append(p->kind == Kind::Port ? std::to_string(game->second.port) : game->second.key_text);
        } else {
            // If no placeholder is found, or its name is not in games, one character is copied and
            // the scan resumes at the next one. The placeholder text therefore survives unchanged.
            out += text[i++];
            continue;
        }
        i = p->end;
    }
    return out;
}

std::vector<std::string> PlaceholderNames(std::string_view text) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A quoted port placeholder is still counted here, through its inner brace.
        if (text[i] != '{') continue;
        auto p = At(text, i);
        if (p && p->kind != Kind::Base) names.emplace_back(p->name);
    }
    return names;
}

bool ValidName(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name) {
        if (!NameChar(c)) return false;
    }
    return true;
}

}  // namespace orlo::devserver
