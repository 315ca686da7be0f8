/*
 * Keeps analyses in an SQLite database: one row each in analyses, with samples and curve as blobs,
 * and one row per peak in peaks. Open checks the file, sets up the connection, upgrades the schema
 * and only then makes a store, so the other methods can count on the tables being there. Add
 * encodes and writes an entry in one transaction; Get decodes it again, while List and Peaks read
 * without the blobs. Methods report failure through `error`; several clear it first, so that an
 * empty one means nothing was found.
 */
#include "files/historystore.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <utility>

namespace vx {

namespace {

namespace fs = std::filesystem;

// resonance_hz repeats the frequency of the strongest resonance, chosen by Add, so that a listing
// needs no join with peaks; it is NULL when the analysis has no resonance. The script runs only on
// a file whose user_version is below 1. Files already created do not see a change made here, so a
// change to the schema needs an upgrade step of its own.
constexpr const char* kCreate = R"(
CREATE TABLE analyses (
  id INTEGER PRIMARY KEY,
  time_utc INTEGER NOT NULL,
  port TEXT NOT NULL,
  device TEXT NOT NULL,
  baud INTEGER NOT NULL,
  station INTEGER NOT NULL,
  amplifier_code INTEGER NOT NULL,
  mode INTEGER NOT NULL,
  torque INTEGER NOT NULL,
  stroke INTEGER NOT NULL,
  notch INTEGER NOT NULL,
  resonance_hz REAL,
  version TEXT NOT NULL,
  note TEXT NOT NULL DEFAULT '',
  -- Last: a listing reads the columns before them without walking their overflow pages.
  samples BLOB NOT NULL,
  curve BLOB NOT NULL
);
CREATE TABLE peaks (
  analysis_id INTEGER NOT NULL REFERENCES analyses(id) ON DELETE CASCADE,
  kind INTEGER NOT NULL,
  frequency_hz REAL NOT NULL,
  gain_db REAL NOT NULL
);
CREATE INDEX analyses_station_time ON analyses(station, time_utc);
CREATE INDEX analyses_time ON analyses(time_utc);
CREATE INDEX peaks_analysis ON peaks(analysis_id);
)";

// Schema 2: a trend of one amplifier code reads its analyses in time order as a station's do.
constexpr const char* kUpgradeTo2 = "CREATE INDEX analyses_code_time ON analyses(amplifier_code, time_utc);";

// A prepared statement, finalized however the caller leaves.
class Statement {
public:
    // A failed prepare leaves stmt_ null, which callers test through operator bool before they
    // step; the reason is then read from the connection. Finalizing a null statement does nothing,
    // so the destructor needs no test.
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
    ~Statement() { sqlite3_finalize(stmt_); }
    // A copy would finalize the same statement twice.
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    explicit operator bool() const { return stmt_ != nullptr; }
    sqlite3_stmt* Get() const { return stmt_; }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

std::string Message(sqlite3* db) { return sqlite3_errmsg(db); }

// Runs one or more statements separated by semicolons and stops at the first that fails. Rows they
// return are dropped. The message is allocated by SQLite and has to go back through sqlite3_free.
bool Exec(sqlite3* db, const char* sql, std::string& error) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
    error = message ? message : Message(db);
    sqlite3_free(message);
    return false;
}

// Doubles are stored byte by byte, lowest byte first, so the blobs do not depend on the machine's
// byte order.
void PutDouble(std::string& blob, double v);
double GetDouble(const unsigned char* p);

// Samples as the amplifier sends them: the index columns are the row, the others 16-bit
// counts, kept as such (1.5 kB an analysis instead of 9 kB of doubles).
bool EncodeAmplifierSamples(const AcquisitionBuffer& samples, std::string& blob) {
    blob.clear();
    for (int k = 0; k < kSampleRows; ++k) {
        for (int c = 0; c < kSampleColumns; ++c) {
            const double v = samples[static_cast<std::size_t>(k)][static_cast<std::size_t>(c)];
            if (c % 3 == 0) {
                // The row number is not stored, so a column that differs from it could not be
                // rebuilt. Returning false leaves the blob partly filled; EncodeSamples clears it
                // and takes the full form.
                if (v != k) return false;
                continue;
            }
            // -0.0 would come back as 0: exactness first.
            if (!(v >= -32768 && v <= 32767) || v != std::floor(v) || (v == 0 && std::signbit(v)))
                return false;
            // Two's complement, low byte first: -2 becomes 0xFFFE and is stored as FE FF. The
            // range test above is written so that NaN fails it too, which keeps this cast defined.
            const auto u = static_cast<std::uint16_t>(static_cast<std::int16_t>(v));
            blob.push_back(static_cast<char>(u & 0xFF));
            blob.push_back(static_cast<char>(u >> 8));
        }
    }
    return true;
}

// Six counts of two bytes a row. The blob carries no format mark: its size alone tells the two
// forms apart, in DecodeSamples and in Check, so a further form would need a size of its own.
constexpr std::size_t kSamplesBlobSize = kSampleRows * 6 * 2;
// Any other acquisition (one computed or edited elsewhere) is kept whole, every value a double.
constexpr std::size_t kFullSamplesBlobSize = kSampleRows * kSampleColumns * 8;

std::string EncodeSamples(const AcquisitionBuffer& samples) {
    std::string blob;
    if (EncodeAmplifierSamples(samples, blob)) return blob;
    blob.clear();
    for (const auto& row : samples)
        for (double v : row) PutDouble(blob, v);
    return blob;
}

// Undoes EncodeSamples, taking the form from the size. Any other size is refused before a byte is
// read.
bool DecodeSamples(const void* data, std::size_t size, AcquisitionBuffer& samples) {
    const auto* p = static_cast<const unsigned char*>(data);
    if (size == kFullSamplesBlobSize) {
        for (auto& row : samples)
            for (double& v : row) {
                v = GetDouble(p);
                p += 8;
            }
        return true;
    }
    if (size != kSamplesBlobSize) return false;
    for (int k = 0; k < kSampleRows; ++k)
        for (int c = 0; c < kSampleColumns; ++c) {
            double& v = samples[static_cast<std::size_t>(k)][static_cast<std::size_t>(c)];
            if (c % 3 == 0) {
                v = k;
                continue;
            }
            // The way back through the signed type restores the sign: FE FF gives 0xFFFE, then -2.
            v = static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
            p += 2;
        }
    return true;
}

void PutDouble(std::string& blob, double v) {
    std::uint64_t bits;
    // Copies the bit pattern, so -0.0 and NaN survive unchanged. 1.0 is 0x3FF0000000000000 and is
    // stored as six zero bytes, F0, 3F.
    std::memcpy(&bits, &v, sizeof bits);
    for (int i = 0; i < 8; ++i) blob.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
}

double GetDouble(const unsigned char* p) {
    std::uint64_t bits = 0;
    // Each byte is widened before the shift; as a plain int it could not be moved past bit 31.
    for (int i = 0; i < 8; ++i) bits |= std::uint64_t(p[i]) << (8 * i);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// Three doubles, 24 bytes, a point and no count in front: 192 points make 4608 bytes, and
// DecodeCurve finds the number of points by dividing.
std::string EncodeCurve(const std::vector<BodePoint>& curve) {
    std::string blob;
    blob.reserve(curve.size() * 24);
    for (const BodePoint& p : curve) {
        PutDouble(blob, p.frequency);
        PutDouble(blob, p.gain);
        PutDouble(blob, p.phase);
    }
    return blob;
}

bool DecodeCurve(const void* data, std::size_t size, std::vector<BodePoint>& curve) {
    // A size that is no whole number of points means damage. Size 0 is an empty curve; SQLite
    // gives a null pointer for an empty blob, and the loop then never reads it.
    if (size % 24 != 0) return false;
    const auto* p = static_cast<const unsigned char*>(data);
    curve.clear();
    for (std::size_t i = 0; i < size / 24; ++i, p += 24)
        curve.push_back({GetDouble(p), GetDouble(p + 8), GetDouble(p + 16)});
    return true;
}

// The filter's values into ?1 station, ?2 amplifier code, ?3 since, ?4 until; unset ones stay
// NULL, which the queries read as "any".
void BindFilter(sqlite3_stmt* s, const HistoryFilter& f) {
    // Both time bounds are inclusive in the queries. List and Peaks number their parameters alike,
    // so a change to the order here has to be made in both.
    if (f.station) sqlite3_bind_int(s, 1, *f.station);
    if (f.amplifierCode) sqlite3_bind_int(s, 2, *f.amplifierCode);
    if (f.sinceUtc) sqlite3_bind_int64(s, 3, *f.sinceUtc);
    if (f.untilUtc) sqlite3_bind_int64(s, 4, *f.untilUtc);
}

// SQLite owns the returned text only until the next step or finalize, hence the copy. NULL becomes
// an empty string.
std::string Text(sqlite3_stmt* s, int column) {
    const unsigned char* t = sqlite3_column_text(s, column);
    return t ? reinterpret_cast<const char*>(t) : "";
}

// The connection's settings: write-ahead log (readers never block the writer, a killed writer
// loses nothing committed), every commit on disk, foreign keys, and a wait for the other writer.
bool Configure(sqlite3* db, std::string& error) {
    // synchronous and foreign_keys belong to the connection, not to the file, so they are set at
    // each open. foreign_keys has no effect inside a transaction, so this has to run before
    // Upgrade begins one.
    return Exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON;", error);
}

// A newly created database reports 0; -1 means the version could not be read.
int UserVersion(sqlite3* db) {
    Statement s(db, "PRAGMA user_version");
    if (!s || sqlite3_step(s.Get()) != SQLITE_ROW) return -1;
    return sqlite3_column_int(s.Get(), 0);
}

// Brings the schema to this program's version, one step at a time, in one transaction.
bool Upgrade(sqlite3* db, std::string& error) {
    // Takes the write lock before the version is read. With two programs starting on a new file,
    // the second waits, then reads the version the first one wrote and does not create the tables
    // again.
    if (!Exec(db, "BEGIN IMMEDIATE", error)) return false;
    const int version = UserVersion(db);
    bool ok = version >= 0;
    if (!ok) error = Message(db);
    if (ok && version > HistoryStore::kSchemaVersion) {
        error = "the history was written by a newer Vexolan (schema " + std::to_string(version) + ")";
        ok = false;
    }
    // A new file at 0 goes through both steps, a file at 1 gets only the index. The version is
    // written in the same transaction, so a failure leaves both the schema and the number as they
    // were.
    if (ok && version < 1) ok = Exec(db, kCreate, error);
    if (ok && version < 2) ok = Exec(db, kUpgradeTo2, error);
    if (ok && version < HistoryStore::kSchemaVersion)
        ok = Exec(db, ("PRAGMA user_version=" + std::to_string(HistoryStore::kSchemaVersion)).c_str(), error);
    std::string ignored;
    // The comma discards the result of ROLLBACK and returns false; its own message goes into
    // `ignored`, so the first error is the one reported.
    if (!ok) return Exec(db, "ROLLBACK", ignored), false;
    return Exec(db, "COMMIT", error);
}

// Damage is what SQLite says is no database or a corrupt one; a lock held by the other program
// (a history being created at the same moment) is not.
bool Damaged(int rc) {
    // The low byte of an extended code is the primary one: 267, a corrupt virtual table, gives 11,
    // SQLITE_CORRUPT.
    const int primary = rc & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

enum class Soundness { Sound, Damaged, Unusable };

// Whether the file opens as a sound database; `error` says why it cannot be used otherwise.
Soundness CheckSound(sqlite3* db, std::string& error) {
    Statement s(db, "PRAGMA quick_check");
    if (!s) {
        error = Message(db);
        return Damaged(sqlite3_extended_errcode(db)) ? Soundness::Damaged : Soundness::Unusable;
    }
    const int rc = sqlite3_step(s.Get());
    // A sound database answers with the single row "ok"; any other first row describes damage, so
    // one step is enough.
    if (rc == SQLITE_ROW) return Text(s.Get(), 0) == "ok" ? Soundness::Sound : Soundness::Damaged;
    error = Message(db);
    return Damaged(rc) ? Soundness::Damaged : Soundness::Unusable;
}

sqlite3* OpenFile(const std::string& path, std::string& error) {
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(
        path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // The system's reason says more than SQLite's "unable to open database file".
        const int system = db ? sqlite3_system_errno(db) : 0;
        error = system ? std::strerror(system) : db ? Message(db) : sqlite3_errstr(rc);
        sqlite3_close(db);
        return nullptr;
    }
    // Also while the other program creates or checks the file.
    sqlite3_busy_timeout(db, 5000);
    return db;
}

}  // namespace

std::string HistoryStore::DefaultPath() {
    const char* data = std::getenv("XDG_DATA_HOME");
    std::string base;
    // A relative or empty XDG_DATA_HOME is ignored, so the history does not depend on the
    // directory the program was started in.
    if (data && *data == '/') {
        base = data;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home ? home : "") + "/.local/share";
    }
    return base + "/vexolan/history.sqlite";
}

std::unique_ptr<HistoryStore> HistoryStore::Open(const std::string& path, std::string& error,
                                                 std::string& notice) {
    const fs::path folder = fs::path(path).parent_path();
    std::error_code ec;
    // A plain file in the folder's place also exists, so the creation below would be skipped; it
    // is answered here with the system's text for ENOTDIR. A path without a folder part skips both
    // tests.
    if (!folder.empty() && fs::exists(folder, ec) && !fs::is_directory(folder, ec)) {
        error = "cannot create " + path + ": " + std::strerror(ENOTDIR);
        return nullptr;
    }
    // Only a folder made here has its mode set; one that already exists keeps its permissions, and
    // so do parents created along the way.
    if (!folder.empty() && !fs::exists(folder, ec)) {
        fs::create_directories(folder, ec);
        if (ec) {
            error = "cannot create " + folder.string() + ": " + ec.message();
            return nullptr;
        }
        ::chmod(folder.c_str(), 0700);
    }
    // The database and its log are private: created 0600 whatever the umask.
    const mode_t old = ::umask(0077);
    // The file mode mask belongs to the whole process, so each way out from here on has to put the
    // old one back. It stays in force through Configure, since switching to the write-ahead log
    // creates further files.
    sqlite3* db = OpenFile(path, error);
    std::string why;
    Soundness state = db ? CheckSound(db, why) : Soundness::Unusable;
    if (state == Soundness::Sound && !Configure(db, why))
        state = Damaged(sqlite3_extended_errcode(db)) ? Soundness::Damaged : Soundness::Unusable;
    if (db && state == Soundness::Unusable) {
        // Busy past the wait, or locked: left as it is.
        sqlite3_close(db);
        ::umask(old);
        error = "cannot open " + path + ": " + why;
        return nullptr;
    }
    if (db && state == Soundness::Damaged) {
        // Not a database, or a damaged one: kept for whoever wants to look, a new one started.
        sqlite3_close(db);
        // The connection is closed before the file is renamed, and the null pointer keeps the code
        // below from using it if the new file cannot be opened.
        db = nullptr;
        const std::string aside = path + ".damaged-" + std::to_string(std::time(nullptr));
        fs::rename(path, aside, ec);
        if (ec) {
            ::umask(old);
            error = path + " is damaged and cannot be moved aside: " + ec.message();
            return nullptr;
        }
        // The log files move along under matching names, so the new database does not start beside
        // the old one's log. They often do not exist, so a failure here is ignored.
        for (const char* suffix : {"-wal", "-shm"}) fs::rename(path + suffix, aside + suffix, ec);
        notice = path + " was damaged; it was moved to " + aside + " and a new history started";
        db = OpenFile(path, error);
        if (db && !Configure(db, error)) {
            sqlite3_close(db);
            db = nullptr;
        }
    }
    ::umask(old);
    if (!db) {
        error = "cannot create " + path + ": " + (error.empty() ? why : error);
        return nullptr;
    }
    // Runs for old and new files alike; for a new one this creates the tables.
    if (!Upgrade(db, error)) {
        error = path + ": " + error;
        sqlite3_close(db);
        return nullptr;
    }
    // The store now owns the connection, and its destructor closes it.
    return std::unique_ptr<HistoryStore>(new HistoryStore(db, path));
}

std::unique_ptr<HistoryStore> HistoryStore::OpenExisting(const std::string& path, std::string& error,
                                                         std::string& notice) {
    // Null with an empty `error` means no file was found and none was made; null with a text means
    // Open failed. Looking at the history thus does not create one.
    error.clear();
    std::error_code ec;
    if (!fs::exists(path, ec)) return nullptr;
    return Open(path, error, notice);
}

HistoryStore::HistoryStore(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}

HistoryStore::~HistoryStore() { sqlite3_close(db_); }

std::optional<std::int64_t> HistoryStore::Add(const HistoryEntry& e, std::string& error) {
    // Encoded before the transaction begins, so the write lock is not held meanwhile.
    const std::string samples = EncodeSamples(e.samples);
    const std::string curve = EncodeCurve(e.curve);
    std::optional<double> resonance;
    double strongest = -1;
    for (const HistoryPeak& p : e.peaks)
        if (p.kind == HistoryPeak::Kind::Resonance && (!resonance || p.gainDb > strongest)) {
            resonance = p.frequencyHz;
            strongest = p.gainDb;
        }
    if (!Exec(db_, "BEGIN IMMEDIATE", error)) return std::nullopt;
    std::string ignored;
    auto fail = [&] {
        // Read before ROLLBACK, which would replace the connection's last message.
        error = Message(db_);
        Exec(db_, "ROLLBACK", ignored);
        return std::nullopt;
    };
    {
        // The parameter numbers below follow this column list, not the order in the table, where
        // the blobs come last.
        Statement s(
            db_,
            "INSERT INTO analyses (time_utc, port, device, baud, station, amplifier_code, mode, torque, "
            "stroke, notch, samples, curve, resonance_hz, version, note) "
            "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
        if (!s) return fail();
        sqlite3_stmt* q = s.Get();
        sqlite3_bind_int64(q, 1, e.timeUtc);
        sqlite3_bind_text(q, 2, e.port.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(q, 3, e.device.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(q, 4, e.baudRate);
        sqlite3_bind_int(q, 5, e.station);
        sqlite3_bind_int(q, 6, e.amplifierCode);
        sqlite3_bind_int(q, 7, e.conditions.mode);
        sqlite3_bind_int(q, 8, e.conditions.torque);
        sqlite3_bind_int(q, 9, e.conditions.stroke);
        sqlite3_bind_int(q, 10, e.conditions.notch);
        // An empty std::string still has a non-null data(), so an empty curve is stored as an
        // empty blob and passes NOT NULL.
        sqlite3_bind_blob(q, 11, samples.data(), static_cast<int>(samples.size()), SQLITE_TRANSIENT);
        sqlite3_bind_blob(q, 12, curve.data(), static_cast<int>(curve.size()), SQLITE_TRANSIENT);
        if (resonance)
            sqlite3_bind_double(q, 13, *resonance);
        else
            sqlite3_bind_null(q, 13);
        sqlite3_bind_text(q, 14, e.version.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(q, 15, e.note.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(q) != SQLITE_DONE) return fail();
    }
    // Read before the peaks are inserted, because each of those inserts changes the last row id.
    const std::int64_t id = sqlite3_last_insert_rowid(db_);
    {
        Statement s(db_, "INSERT INTO peaks (analysis_id, kind, frequency_hz, gain_db) VALUES (?,?,?,?)");
        if (!s) return fail();
        for (const HistoryPeak& p : e.peaks) {
            sqlite3_bind_int64(s.Get(), 1, id);
            sqlite3_bind_int(s.Get(), 2, static_cast<int>(p.kind));
            sqlite3_bind_double(s.Get(), 3, p.frequencyHz);
            sqlite3_bind_double(s.Get(), 4, p.gainDb);
            if (sqlite3_step(s.Get()) != SQLITE_DONE) return fail();
            // A statement that has been stepped refuses new values until it is reset.
            sqlite3_reset(s.Get());
        }
    }
    // A failed COMMIT can leave the transaction open, and the next BEGIN would then fail; the
    // rollback ends it.
    if (!Exec(db_, "COMMIT", error)) {
        Exec(db_, "ROLLBACK", ignored);
        return std::nullopt;
    }
    return id;
}

// Newest first, with the higher id first within one second. No match gives an empty list; no value
// at all means an error.
std::optional<std::vector<HistorySummary>> HistoryStore::List(const HistoryFilter& f, std::string& error) {
    Statement s(
        db_,
        "SELECT id, time_utc, port, device, station, amplifier_code, resonance_hz, note FROM analyses "
        "WHERE (?1 IS NULL OR station = ?1) AND (?2 IS NULL OR amplifier_code = ?2) "
        "AND (?3 IS NULL OR time_utc >= ?3) AND (?4 IS NULL OR time_utc <= ?4) "
        "ORDER BY time_utc DESC, id DESC");
    if (!s) {
        error = Message(db_);
        return std::nullopt;
    }
    BindFilter(s.Get(), f);
    std::vector<HistorySummary> out;
    int rc;
    while ((rc = sqlite3_step(s.Get())) == SQLITE_ROW) {
        HistorySummary h;
        h.id = sqlite3_column_int64(s.Get(), 0);
        h.timeUtc = sqlite3_column_int64(s.Get(), 1);
        h.port = Text(s.Get(), 2);
        h.device = Text(s.Get(), 3);
        h.station = sqlite3_column_int(s.Get(), 4);
        h.amplifierCode = static_cast<std::uint16_t>(sqlite3_column_int(s.Get(), 5));
        if (sqlite3_column_type(s.Get(), 6) != SQLITE_NULL) h.resonanceHz = sqlite3_column_double(s.Get(), 6);
        h.note = Text(s.Get(), 7);
        out.push_back(std::move(h));
    }
    // The loop also ends on an error. The rows read so far are then dropped, so that a partial
    // list does not pass for a whole one.
    if (rc != SQLITE_DONE) {
        error = Message(db_);
        return std::nullopt;
    }
    return out;
}

// The newest earlier analysis of the same station, ordered by time and then id: if 7 and 9 share a
// second, the one before 9 is 7. No value with an empty `error` means there is none earlier, or
// that the id is unknown.
std::optional<std::int64_t> HistoryStore::Previous(std::int64_t id, std::string& error) {
    error.clear();
    Statement s(db_,
                "SELECT b.id FROM analyses a JOIN analyses b ON b.station = a.station WHERE a.id = ?1 "
                "AND (b.time_utc < a.time_utc OR (b.time_utc = a.time_utc AND b.id < a.id)) "
                "ORDER BY b.time_utc DESC, b.id DESC LIMIT 1");
    if (!s) {
        error = Message(db_);
        return std::nullopt;
    }
    sqlite3_bind_int64(s.Get(), 1, id);
    const int rc = sqlite3_step(s.Get());
    if (rc == SQLITE_ROW) return sqlite3_column_int64(s.Get(), 0);
    if (rc != SQLITE_DONE) error = Message(db_);
    return std::nullopt;
}

std::optional<HistoryEntry> HistoryStore::Get(std::int64_t id, std::string& error) {
    error.clear();
    Statement s(db_,
                "SELECT time_utc, port, device, baud, station, amplifier_code, mode, torque, stroke, notch, "
                "samples, curve, version, note FROM analyses WHERE id = ?");
    if (!s) {
        error = Message(db_);
        return std::nullopt;
    }
    sqlite3_bind_int64(s.Get(), 1, id);
    const int rc = sqlite3_step(s.Get());
    // Unknown id: no value, and `error` stays empty, unlike the failures below.
    if (rc == SQLITE_DONE) return std::nullopt;
    if (rc != SQLITE_ROW) {
        error = Message(db_);
        return std::nullopt;
    }
    sqlite3_stmt* q = s.Get();
    HistoryEntry e;
    e.id = id;
    e.timeUtc = sqlite3_column_int64(q, 0);
    e.port = Text(q, 1);
    e.device = Text(q, 2);
    e.baudRate = sqlite3_column_int(q, 3);
    e.station = sqlite3_column_int(q, 4);
    e.amplifierCode = static_cast<std::uint16_t>(sqlite3_column_int(q, 5));
    e.conditions = {sqlite3_column_int(q, 6), sqlite3_column_int(q, 7), sqlite3_column_int(q, 8),
                    sqlite3_column_int(q, 9)};
    if (!DecodeSamples(sqlite3_column_blob(q, 10), static_cast<std::size_t>(sqlite3_column_bytes(q, 10)),
                       e.samples) ||
        !DecodeCurve(sqlite3_column_blob(q, 11), static_cast<std::size_t>(sqlite3_column_bytes(q, 11)),
                     e.curve)) {
        error = "entry " + std::to_string(id) + " is damaged";
        return std::nullopt;
    }
    e.version = Text(q, 12);
    e.note = Text(q, 13);
    // Row order gives the peaks back in the order Add inserted them.
    Statement p(db_, "SELECT kind, frequency_hz, gain_db FROM peaks WHERE analysis_id = ? ORDER BY rowid");
    sqlite3_bind_int64(p.Get(), 1, id);
    while (sqlite3_step(p.Get()) == SQLITE_ROW)
        e.peaks.push_back({static_cast<HistoryPeak::Kind>(sqlite3_column_int(p.Get(), 0)),
                           sqlite3_column_double(p.Get(), 1), sqlite3_column_double(p.Get(), 2)});
    return e;
}

// One element per analysis, oldest first, the reverse of List. The left join keeps analyses
// without peaks, as one row whose peak columns are NULL.
std::optional<std::vector<HistoryPeaks>> HistoryStore::Peaks(const HistoryFilter& f, std::string& error) {
    Statement s(
        db_,
        "SELECT a.id, a.time_utc, a.amplifier_code, p.kind, p.frequency_hz, p.gain_db FROM analyses a "
        "LEFT JOIN peaks p ON p.analysis_id = a.id "
        "WHERE (?1 IS NULL OR a.station = ?1) AND (?2 IS NULL OR a.amplifier_code = ?2) "
        "AND (?3 IS NULL OR a.time_utc >= ?3) AND (?4 IS NULL OR a.time_utc <= ?4) "
        "ORDER BY a.time_utc, a.id, p.rowid");
    if (!s) {
        error = Message(db_);
        return std::nullopt;
    }
    BindFilter(s.Get(), f);
    std::vector<HistoryPeaks> out;
    int rc;
    while ((rc = sqlite3_step(s.Get())) == SQLITE_ROW) {
        const std::int64_t id = sqlite3_column_int64(s.Get(), 0);
        // The rows of one analysis follow each other, so a new id starts a new element: two rows
        // for 4 and one empty row for 5 give two elements, the second without peaks. This relies
        // on a.id in the sort order, since two analyses can share a second.
        if (out.empty() || out.back().id != id)
            out.push_back({id,
                           sqlite3_column_int64(s.Get(), 1),
                           static_cast<std::uint16_t>(sqlite3_column_int(s.Get(), 2)),
                           {}});
        if (sqlite3_column_type(s.Get(), 3) != SQLITE_NULL)
            out.back().peaks.push_back({static_cast<HistoryPeak::Kind>(sqlite3_column_int(s.Get(), 3)),
                                        sqlite3_column_double(s.Get(), 4),
                                        sqlite3_column_double(s.Get(), 5)});
    }
    if (rc != SQLITE_DONE) {
        error = Message(db_);
        return std::nullopt;
    }
    return out;
}

bool HistoryStore::SetNote(std::int64_t id, const std::string& note, std::string& error) {
    error.clear();
    Statement s(db_, "UPDATE analyses SET note = ? WHERE id = ?");
    sqlite3_bind_text(s.Get(), 1, note.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(s.Get(), 2, id);
    if (!s || sqlite3_step(s.Get()) != SQLITE_DONE) {
        error = Message(db_);
        return false;
    }
    // Counts the rows matched, so setting the same note again is still true. False with an empty
    // `error` means no such id.
    return sqlite3_changes(db_) == 1;
}

// The peaks go with the entry through ON DELETE CASCADE, which works only with foreign_keys on. A
// row left behind could later join another analysis, since SQLite may give the highest id out
// again once it is deleted.
bool HistoryStore::Delete(std::int64_t id, std::string& error) {
    error.clear();
    Statement s(db_, "DELETE FROM analyses WHERE id = ?");
    sqlite3_bind_int64(s.Get(), 1, id);
    if (!s || sqlite3_step(s.Get()) != SQLITE_DONE) {
        error = Message(db_);
        return false;
    }
    // Rows removed by the cascade are not counted, so an entry with five peaks still gives 1.
    return sqlite3_changes(db_) == 1;
}

// Gathers what it finds instead of stopping at the first fault. SQLite checks its own structure,
// then the blob sizes are held against those the decoders accept; the stored values are not
// examined.
std::vector<std::string> HistoryStore::Check() {
    std::vector<std::string> faults;
    {
        Statement s(db_, "PRAGMA integrity_check");
        while (s && sqlite3_step(s.Get()) == SQLITE_ROW) {
            const std::string line = Text(s.Get(), 0);
            if (line != "ok") faults.push_back(line);
        }
    }
    Statement s(db_, "SELECT id, length(samples), length(curve) FROM analyses ORDER BY id");
    while (s && sqlite3_step(s.Get()) == SQLITE_ROW) {
        const std::int64_t id = sqlite3_column_int64(s.Get(), 0);
        if (const auto size = static_cast<std::size_t>(sqlite3_column_int64(s.Get(), 1));
            size != kSamplesBlobSize && size != kFullSamplesBlobSize)
            faults.push_back("entry " + std::to_string(id) + ": its samples are damaged");
        if (sqlite3_column_int64(s.Get(), 2) % 24 != 0)
            faults.push_back("entry " + std::to_string(id) + ": its curve is damaged");
    }
    return faults;
}

}  // namespace vx
