#include "server/pgStorage.h"
#include "server/sqliteStorage.h"
#include "server/storage.h"

namespace vm::server {

std::unique_ptr<Storage> openStorage(const std::string& spec) {
    if (spec.rfind("sqlite:", 0) == 0) {
        std::string path = spec.substr(7);
        if (path.empty()) throw StorageError("sqlite: needs a file path (sqlite:PATH)");
        return std::make_unique<SqliteStorage>(path);
    }
    if (spec.rfind("postgresql://", 0) == 0 || spec.rfind("postgres://", 0) == 0)
        return std::make_unique<PgStorage>(spec);
    // The text is not repeated: a mistyped address may hold a password.
    throw StorageError("unknown kind of database: use sqlite:PATH or postgresql://...");
}

} // namespace vm::server
