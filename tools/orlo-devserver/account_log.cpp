/*
 * Keeps a bounded log of account requests per scenario as JSON entries, with signed entries and
 * ext members masked. Add records a request and returns an index, and SetAnswer later fills in
 * that entry's status and msg through the index. ToJson and Clear read and reset one scenario's
 * book. Add, SetAnswer, ToJson and Clear all take the same mutex; Line uses no shared state and
 * takes no lock.
 */
#include "account_log.h"

namespace orlo::devserver {
namespace {

using json = nlohmann::ordered_json;

json MaskedSigned(const AccountForm& form) {
    json out = json::object();
    for (const auto& [name, value] : form.signed_entries) out[name] = MaskedValue(name, value);
    return out;
}

json MaskedExt(const AccountForm& form) {
    json out = json::object();
    for (const auto& [name, value] : form.ext.items()) {
        out[name] = IsSecretName(name) ? json("***") : value;
    }
    return out;
}

// Values from outside may hold bytes that are not UTF-8; replace rather than throw.
std::string Dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

}  // namespace

std::size_t AccountLog::Add(const std::string& scenario,
                            const std::string& path,
                            const AccountForm& form,
                            long long time_ms) {
    json entry = {{"path", path}, {"signed", MaskedSigned(form)}, {"ext", MaskedExt(form)}};
    if (form.refused) entry["refused"] = *form.refused;
    entry["time_ms"] = time_ms;
    // Status 0 and a null msg stand until SetAnswer answers the request.
    entry["status"] = 0;
    entry["msg"] = nullptr;
    std::lock_guard lock(mutex_);
    Book& book = books_[scenario];
    // When the book is full, the oldest entry goes and first_index advances, so indexes keep
    // counting across evictions: with first_index 0 and a full book, the next Add drops index 0
    // and returns kKept.
    if (book.entries.size() >= kKept) {
        book.entries.erase(book.entries.begin());
        ++book.first_index;
    }
    book.entries.push_back(std::move(entry));
    return book.first_index + book.entries.size() - 1;
}

void AccountLog::SetAnswer(const std::string& scenario,
                           std::size_t index,
                           int status,
                           const std::optional<std::string>& msg) {
    std::lock_guard lock(mutex_);
    Book& book = books_[scenario];
    // An index below first_index was evicted or cleared, and one at or past first_index + size was
    // never handed out; either way it is ignored.
    if (index < book.first_index || index - book.first_index >= book.entries.size()) return;
    json& entry = book.entries[index - book.first_index];
    entry["status"] = status;
    entry["msg"] = msg ? json(*msg) : json(nullptr);
}

std::string AccountLog::ToJson(const std::string& scenario) const {
    std::lock_guard lock(mutex_);
    json out = json::array();
    if (auto it = books_.find(scenario); it != books_.end()) {
        for (const json& e : it->second.entries) out.push_back(e);
    }
    return Dump(out);
}

void AccountLog::Clear(const std::string& scenario) {
    std::lock_guard lock(mutex_);
    Book& book = books_[scenario];
    // Advancing first_index by the number of entries dropped keeps indexes returned before the
    // clear from matching later entries.
    book.first_index += book.entries.size();
    book.entries.clear();
}

std::string AccountLog::Line(const std::string& path, const AccountForm& form) {
    std::string line = path + ":";
    for (const auto& [name, value] : form.signed_entries) line += " " + name + "=" + MaskedValue(name, value);
    // One request, one line: a line break inside a value must not start a new one.
    for (char& c : line) {
        if (static_cast<unsigned char>(c) < 0x20) c = '?';
    }
    return line + " | ext " + Dump(MaskedExt(form));
}

}  // namespace orlo::devserver
