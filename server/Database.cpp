/*
 * Wraps one SQLite connection and its prepared statements so that failures surface as exceptions.
 * The constructor opens the file and sets journal, sync and foreign key modes before the object
 * can be used. A statement is prepared, bound, stepped and read in that order, and its destructor
 * finalizes it. fail() turns SQLite's error state into a Database::Error whose text also carries
 * the kind of error.
 */
#include "Database.h"

#include <sqlite3.h>

namespace {

// Links fail() and isConstraintError(): the kind of error travels as this prefix, so text put in
// front of it would hide it.
constexpr const char* constraintMarker = "constraint: ";

[[noreturn]] void fail(sqlite3* db, const std::string& what)
{
    const int code = db ? sqlite3_extended_errcode(db) : SQLITE_ERROR;
    const std::string message = db ? sqlite3_errmsg(db) : "out of memory";
    // The low byte of an extended code is the primary code: SQLITE_CONSTRAINT_UNIQUE is 2067, and
    // 2067 & 0xff is 19, SQLITE_CONSTRAINT. Foreign key and NOT NULL failures match too.
    if ((code & 0xff) == SQLITE_CONSTRAINT)
        throw Database::Error(std::string(constraintMarker) + what + ": " + message);
    throw Database::Error(what + ": " + message);
}

} // namespace

Database::Statement::Statement(sqlite3* db, std::string_view sql)
    : m_db(db)
{
    if (sqlite3_prepare_v2(db, sql.data(), int(sql.size()), &m_statement, nullptr) != SQLITE_OK)
        fail(db, "prepare");
}

Database::Statement::~Statement()
{
    sqlite3_finalize(m_statement);
}

Database::Statement& Database::Statement::bind(int index, std::string_view text)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the view may die before the statement is
    // stepped. Indexes start at 1.
    if (sqlite3_bind_text(m_statement, index, text.data(), int(text.size()), SQLITE_TRANSIENT) != SQLITE_OK)
        fail(m_db, "bind");
    return *this;
}

Database::Statement& Database::Statement::bindBlob(int index, std::string_view bytes)
{
    if (sqlite3_bind_blob(m_statement, index, bytes.data(), int(bytes.size()), SQLITE_TRANSIENT) != SQLITE_OK)
        fail(m_db, "bind");
    return *this;
}

Database::Statement& Database::Statement::bind(int index, std::int64_t value)
{
    if (sqlite3_bind_int64(m_statement, index, value) != SQLITE_OK)
        fail(m_db, "bind");
    return *this;
}

bool Database::Statement::step()
{
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    fail(m_db, "step");
}

void Database::Statement::run()
{
    while (step()) {
    }
}

std::string Database::Statement::text(int column) const
{
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    // The byte count is asked for after the text, since fetching the text may convert the value.
    // NULL reads as an empty string.
    return data ? std::string(data, std::size_t(sqlite3_column_bytes(m_statement, column))) : std::string();
}

std::int64_t Database::Statement::integer(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

Database::Database(const std::string& path)
{
    if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr)
        != SQLITE_OK) {
        // SQLite usually gives a handle even when opening fails; the message belongs to it and is
        // copied before the close.
        const std::string message = m_db ? sqlite3_errmsg(m_db) : "out of memory";
        sqlite3_close(m_db);
        m_db = nullptr;
        throw Error("cannot open " + path + ": " + message);
    }
    sqlite3_busy_timeout(m_db, 5000);
    try {
        Statement mode(m_db, "PRAGMA journal_mode=WAL");
        if (!mode.step() || mode.text(0) != "wal")
            throw Error("cannot switch " + path + " to write-ahead logging");
        // FULL: a committed account survives a power cut too, not only a crash of the server.
        exec("PRAGMA synchronous=FULL");
        exec("PRAGMA foreign_keys=ON");
    } catch (...) {
        // A constructor that throws gets no destructor call, so the handle is closed here. The
        // statement above has been finalized by then; sqlite3_close refuses while one is open.
        sqlite3_close(m_db);
        m_db = nullptr;
        throw;
    }
}

Database::~Database()
{
    sqlite3_close(m_db);
}

void Database::exec(const char* sql)
{
    char* message = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string text = message ? message : "unknown error";
        sqlite3_free(message);
        throw Error(std::string(sql).substr(0, 40) + ": " + text);
    }
}

int Database::changes() const
{
    return sqlite3_changes(m_db);
}

bool Database::isConstraintError(const Error& error)
{
    return std::string_view(error.what()).starts_with(constraintMarker);
}
