#include "data/archive/ArchiveDatabase.h"

#include <algorithm>

bool QueryInt(ArchiveDatabase& db, std::string_view sql, std::span<const SqlValue> params,
              int64_t& value) {
    bool found = false;
    db.Run(sql, params, [&](const SqlRow& row) {
        if (!found && !row.IsNull(0)) {
            value = row.Int(0);
            found = true;
        }
    });
    return found;
}

ArchiveTransaction::ArchiveTransaction(ArchiveDatabase& db, Kind kind) : db_(db) {
    if (kind == Kind::Write)
        db_.BeginWrite();
    else
        db_.BeginRead();
}

ArchiveTransaction::~ArchiveTransaction() {
    if (open_)
        db_.Rollback();
}

void ArchiveTransaction::Commit() {
    db_.Commit();
    open_ = false;
}

bool IsPostgresLocation(std::string_view location) {
    return location.starts_with("postgresql://") || location.starts_with("postgres://");
}

std::string LocationForMessages(std::string_view location) {
    if (!IsPostgresLocation(location))
        return std::string(location);
    std::string shown(location);
    // scheme://user:password@host/...: the password goes, the user stays.
    const size_t authority = shown.find("://") + 3;
    const size_t hostEnd = std::min(shown.find_first_of("/?", authority), shown.size());
    const size_t at = shown.rfind('@', hostEnd);
    if (at != std::string::npos && at >= authority) {
        const size_t colon = shown.find(':', authority);
        if (colon < at)
            shown.erase(colon, at - colon);
    }
    // ...?password=secret&...: so does a password parameter.
    const size_t query = shown.find('?');
    if (query == std::string::npos)
        return shown;
    std::string kept;
    for (size_t begin = query + 1; begin <= shown.size();) {
        const size_t end = std::min(shown.find('&', begin), shown.size());
        const std::string_view parameter(shown.data() + begin, end - begin);
        if (!parameter.starts_with("password=") && !parameter.empty())
            kept += (kept.empty() ? "?" : "&") + std::string(parameter);
        begin = end + 1;
    }
    shown = shown.substr(0, query) + kept;
    return shown;
}

bool LocationHasPassword(std::string_view location) {
    return IsPostgresLocation(location) && LocationForMessages(location) != location;
}

std::optional<std::string> StoredLocationProblem(std::string_view location) {
    if (LocationHasPassword(location))
        return std::string(StoredPasswordText);
    return std::nullopt;
}
