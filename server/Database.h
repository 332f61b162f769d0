#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

struct sqlite3;
struct sqlite3_stmt;

// One SQLite connection in WAL mode with full synchronisation: a change is on disk when its
// transaction returns. Callers serialise on the connection's mutex through transaction() and
// read(); the slow work of a request (password hashing) happens outside of it.
class Database {
public:
    struct Error : std::runtime_error {
        using std::runtime_error::runtime_error;
    };

    class Statement {
    public:
        Statement(sqlite3* db, std::string_view sql);
        ~Statement();
        Statement(const Statement&) = delete;
        Statement& operator=(const Statement&) = delete;

        Statement& bind(int index, std::string_view text);
        Statement& bindBlob(int index, std::string_view bytes);
        Statement& bind(int index, std::int64_t value);
        // True while a row is available.
        bool step();
        void run(); // step to completion
        std::string text(int column) const;
        std::int64_t integer(int column) const;

    private:
        sqlite3* m_db;
        sqlite3_stmt* m_statement = nullptr;
    };

    // Throws Error with a readable message when the file cannot be opened or set up.
    explicit Database(const std::string& path);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Runs fn inside one write transaction; commits when fn returns, rolls back when it throws.
    template <typename F>
    auto transaction(F&& fn)
    {
        std::lock_guard lock(m_mutex);
        exec("BEGIN IMMEDIATE");
        try {
            if constexpr (std::is_void_v<decltype(fn(*this))>) {
                fn(*this);
                exec("COMMIT");
            } else {
                auto result = fn(*this);
                exec("COMMIT");
                return result;
            }
        } catch (...) {
            try {
                exec("ROLLBACK");
            } catch (const Error&) {
                // SQLite has rolled back by itself when the failure ended the transaction.
            }
            throw;
        }
    }

    template <typename F>
    auto read(F&& fn)
    {
        std::lock_guard lock(m_mutex);
        return fn(*this);
    }

    Statement prepare(std::string_view sql) { return Statement(m_db, sql); }
    void exec(const char* sql);
    // Rows changed by the last statement.
    int changes() const;
    // True when the last failed step broke a UNIQUE constraint.
    static bool isConstraintError(const Error& error);

private:
    sqlite3* m_db = nullptr;
    std::mutex m_mutex;
};
