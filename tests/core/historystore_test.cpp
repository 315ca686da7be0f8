// The history database: what goes in comes out whole, the listing and its filters, the note and
// deletion, a damaged file moved aside, a schema from a newer program refused and an older one
// upgraded, and nothing committed lost when the writer is killed, two write at once or the disk
// fills.
#include "files/historystore.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "files/historyrecorder.h"
#include "tests/support/tempdir.h"

namespace vx {
namespace {

using test::Slurp;
using test::TempDir;

// A deterministic acquisition: the index columns as the amplifier sends them, counts that
// cover the 16-bit range.
AcquisitionBuffer Samples(int seed) {
    AcquisitionBuffer a{};
    // Columns 0, 3, 6 and so on hold the row number. The others stay within -32768..32767 as long
    // as the seed is not negative: seed 1, row 0, column 1 gives 7919 + 17 - 32768 = -24832.
    for (int k = 0; k < kSampleRows; ++k)
        for (int c = 0; c < kSampleColumns; ++c)
            a[std::size_t(k)][std::size_t(c)] =
                c % 3 == 0 ? k : ((seed * 7919 + k * 131 + c * 17) % 65536) - 32768;
    return a;
}

// The same arguments give the same entry, so a test can rebuild what it expects from the seed
// alone, even for an entry that another process stored.
HistoryEntry Entry(int seed, std::int32_t station = 1, std::int64_t time = 1'700'000'000) {
    HistoryEntry e;
    e.timeUtc = time;
    e.port = "COM1";
    e.device = "/dev/ttyUSB0";
    e.baudRate = 38400;
    e.station = station;
    // The code moves with the seed, so a filter on it can pick out one entry: seed 1 has 0x1235.
    e.amplifierCode = static_cast<std::uint16_t>(0x1234 + seed);
    e.conditions = {1, 90, 5, 1};
    e.samples = Samples(seed);
    for (int i = 0; i < 167; ++i) e.curve.push_back({2.0 * (i + 1) + seed, -0.1 * i, -1.5 * i});
    // The strongest resonance is neither the only one nor the highest in frequency, so a listing
    // that chose by the wrong rule would show 900 Hz. Its frequency moves with the seed; the other
    // two peaks stay put.
    e.peaks = {{HistoryPeak::Kind::Resonance, 200.5 + seed, 12.25},
               {HistoryPeak::Kind::AntiResonance, 150.0, -20.5},
               {HistoryPeak::Kind::Resonance, 900.0, 3.0}};
    e.version = "1.2.3";
    e.note = "axis X";
    return e;
}

// An empty field sets no limit, and the fields that are set must hold together. The station has no
// default, so a caller passes {} or nullopt to leave it open.
HistoryFilter Filter(std::optional<std::int32_t> station, std::optional<std::uint16_t> code = {},
                     std::optional<std::int64_t> since = {}, std::optional<std::int64_t> until = {}) {
    HistoryFilter f;
    f.station = station;
    f.amplifierCode = code;
    f.sinceUtc = since;
    f.untilUtc = until;
    return f;
}

// EXPECT records a failure but does not stop, and a null store is still returned, so a caller has
// to assert on the result before using it. A notice counts as a failure too, which rules this
// helper out for the damaged-file test.
std::unique_ptr<HistoryStore> OpenOrFail(const std::string& path) {
    std::string error, notice;
    auto store = HistoryStore::Open(path, error, notice);
    EXPECT_TRUE(store) << error;
    EXPECT_EQ(notice, "");
    return store;
}

TEST(HistoryStore, AnEntryComesBackWholeFromAPrivateFile) {
    const TempDir dir("vx-history");
    // Neither directory exists yet; Open has to make both, and their permissions are checked
    // below.
    const std::string path = dir / "data/vexolan/history.sqlite";
    auto store = OpenOrFail(path);
    ASSERT_TRUE(store);
    std::string error;
    const HistoryEntry in = Entry(3);
    const auto id = store->Add(in, error);
    ASSERT_TRUE(id) << error;
    const auto out = store->Get(*id, error);
    ASSERT_TRUE(out) << error;
    // Entry leaves the id alone, so it is compared with what Add returned and not with the input.
    EXPECT_EQ(out->id, *id);
    EXPECT_EQ(out->timeUtc, in.timeUtc);
    EXPECT_EQ(out->port, in.port);
    EXPECT_EQ(out->device, in.device);
    EXPECT_EQ(out->baudRate, in.baudRate);
    EXPECT_EQ(out->station, in.station);
    EXPECT_EQ(out->amplifierCode, in.amplifierCode);
    EXPECT_EQ(out->conditions, in.conditions);
    EXPECT_EQ(out->samples, in.samples);
    EXPECT_EQ(out->curve, in.curve);
    EXPECT_EQ(out->peaks, in.peaks);
    EXPECT_EQ(out->version, in.version);
    EXPECT_EQ(out->note, in.note);

    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type bits of st_mode and leaves the permissions: read and write for
    // the owner, nothing for anyone else.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((dir / "data/vexolan").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // The strongest resonance is the listing's: 200.5 + 3 Hz at 12.25 dB, not 900 Hz at 3 dB.
    const auto list = store->List({}, error);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 1u);
    EXPECT_DOUBLE_EQ(*(*list)[0].resonanceHz, 203.5);
}

// Samples no amplifier sent (computed, edited, a test's) are kept whole all the same.
TEST(HistoryStore, SamplesThatNoAmplifierSentAreKeptWhole) {
    const TempDir dir("vx-history");
    auto store = OpenOrFail(dir / "h.sqlite");
    ASSERT_TRUE(store);
    struct Case {
        const char* name;
        int row, column;
        double value;
    };
    // Each case breaks one property of the usual samples: whole numbers, the 16-bit limit of
    // 32767, the row number in column 3 (row 7 would hold 7), and a zero without a sign.
    const Case cases[] = {{"fraction", 5, 1, 0.5},
                          {"beyond 16 bits", 5, 2, 40000},
                          {"index", 7, 3, 8},
                          {"negative zero", 9, 4, -0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HistoryEntry e = Entry(1);
        // A single odd value among ordinary ones must be enough to keep the whole table exact.
        e.samples[std::size_t(c.row)][std::size_t(c.column)] = c.value;
        std::string error;
        const auto id = store->Add(e, error);
        ASSERT_TRUE(id) << error;
        const auto back = store->Get(*id, error);
        ASSERT_TRUE(back) << error;
        EXPECT_EQ(back->samples, e.samples);
        // -0.0 compares equal to 0.0, so the comparison above would not notice a lost sign;
        // signbit does.
        EXPECT_EQ(std::signbit(back->samples[std::size_t(c.row)][std::size_t(c.column)]),
                  std::signbit(c.value));
    }
    EXPECT_TRUE(store->Check().empty());
}

TEST(HistoryStore, ListingIsNewestFirstAndFollowsItsFilters) {
    const TempDir dir("vx-history");
    auto store = OpenOrFail(dir / "h.sqlite");
    ASSERT_TRUE(store);
    std::string error;
    // id 1..4: stations 1, 2, 1, 2 at times 100, 400, 300, 200.
    const std::int64_t times[] = {100, 400, 300, 200};
    // The expected ids below rely on a fresh database numbering its entries from 1 in the order
    // they are added. 1 + i % 2 alternates the stations.
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(store->Add(Entry(i, 1 + i % 2, times[i]), error)) << error;
    struct Case {
        const char* name;
        HistoryFilter filter;
        std::vector<std::int64_t> ids;
    };
    // Both time limits are inclusive: since 200 keeps entry 4 and until 300 keeps entry 3. Station
    // 2 has entries at 400 and 200, so from 250 on just entry 2 is left.
    const Case cases[] = {
        {"all", {}, {2, 3, 4, 1}},
        {"station 1", Filter(1), {3, 1}},
        {"code of entry 2", Filter({}, 0x1234 + 1), {2}},
        {"since 200", Filter({}, {}, 200), {2, 3, 4}},
        {"until 300", Filter({}, {}, {}, 300), {3, 4, 1}},
        {"station 2 from 250", Filter(2, {}, 250), {2}},
        {"nothing", Filter(9), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto list = store->List(c.filter, error);
        // A filter that matches nothing still returns a list, an empty one; no list at all means
        // the query failed.
        ASSERT_TRUE(list) << error;
        std::vector<std::int64_t> ids;
        for (const auto& s : *list) ids.push_back(s.id);
        EXPECT_EQ(ids, c.ids);
    }
}

TEST(HistoryStore, NoteAndDeleteTellAMissingEntryApart) {
    const TempDir dir("vx-history");
    auto store = OpenOrFail(dir / "h.sqlite");
    ASSERT_TRUE(store);
    std::string error;
    const auto id = store->Add(Entry(1), error);
    ASSERT_TRUE(id);
    EXPECT_TRUE(store->SetNote(*id, "after the belt was changed", error));
    EXPECT_EQ(store->Get(*id, error)->note, "after the belt was changed");
    // There is one entry, so the next id is free. False with an empty error means there is no such
    // entry, and a caller can tell that from a failed write.
    EXPECT_FALSE(store->SetNote(*id + 1, "x", error));
    EXPECT_EQ(error, "");
    EXPECT_TRUE(store->Delete(*id, error));
    EXPECT_FALSE(store->Get(*id, error));
    EXPECT_EQ(error, "");
    // Deleting again changes nothing and is reported as a missing entry, not as an error.
    EXPECT_FALSE(store->Delete(*id, error));
    EXPECT_EQ(error, "");
    EXPECT_TRUE(store->Check().empty());
}

TEST(HistoryStore, ADamagedFileIsMovedAsideWholeAndANewHistoryStarted) {
    const TempDir dir("vx-history");
    const std::string path = dir / "h.sqlite";
    const std::string garbage = "this is not a database, but somebody's file\n";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before Open looks at it.
    std::ofstream(path, std::ios::binary) << garbage;
    std::string error, notice;
    auto store = HistoryStore::Open(path, error, notice);
    ASSERT_TRUE(store) << error;
    std::string aside;
    // The end of the new name is not known beforehand, so the directory is searched for the fixed
    // part.
    for (const auto& f : std::filesystem::directory_iterator(dir.path))
        if (f.path().filename().string().starts_with("h.sqlite.damaged-")) aside = f.path().string();
    ASSERT_FALSE(aside.empty());
    // The bytes must be the same as before: the file is moved, not repaired or cut short.
    EXPECT_EQ(Slurp(aside), garbage);
    EXPECT_EQ(notice, path + " was damaged; it was moved to " + aside + " and a new history started");
    EXPECT_TRUE(store->Add(Entry(1), error)) << error;
}

TEST(HistoryStore, ASchemaFromANewerProgramIsRefusedAndLeftAlone) {
    const TempDir dir("vx-history");
    const std::string path = dir / "h.sqlite";
    {
        // The inner block closes the store before the file is changed through a separate SQLite
        // connection.
        auto store = OpenOrFail(path);
        ASSERT_TRUE(store);
        std::string error;
        ASSERT_TRUE(store->Add(Entry(1), error));
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // One above the version this program knows is the smallest step that has to be refused.
    const std::string newer = std::to_string(HistoryStore::kSchemaVersion + 1);
    ASSERT_EQ(sqlite3_exec(db, ("PRAGMA user_version=" + newer).c_str(), nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    std::string error, notice;
    EXPECT_FALSE(HistoryStore::Open(path, error, notice));
    EXPECT_EQ(error, path + ": the history was written by a newer Vexolan (schema " + newer + ")");
    // No notice means the file was not treated as damaged, which would have moved it aside.
    EXPECT_EQ(notice, "");
}

// The first schema had no index for a trend of one amplifier code; a history written then opens,
// is brought up to date in place, and keeps every entry.
TEST(HistoryStore, AHistoryOfTheFirstSchemaIsUpgradedWithItsEntries) {
    const TempDir dir("vx-history");
    const std::string path = dir / "h.sqlite";
    std::vector<std::int64_t> ids;
    {
        auto store = OpenOrFail(path);
        ASSERT_TRUE(store);
        std::string error;
        for (int i = 0; i < 3; ++i) ids.push_back(*store->Add(Entry(i), error));
    }
    // Runs one query on a connection of its own and returns the first column of the first row, or
    // -1 if there is no row. It uses EXPECT because ASSERT returns without a value, which a lambda
    // returning int cannot do.
    auto query = [&](const char* sql) {
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        sqlite3_stmt* q = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &q, nullptr), SQLITE_OK);
        const int value = sqlite3_step(q) == SQLITE_ROW ? sqlite3_column_int(q, 0) : -1;
        sqlite3_finalize(q);
        sqlite3_close(db);
        return value;
    };
    const char* codeIndex = "SELECT count(*) FROM sqlite_master WHERE name = 'analyses_code_time'";
    // Back to what the first version wrote.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(db, "DROP INDEX analyses_code_time; PRAGMA user_version=1", nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(db);
    // Makes sure the index is really gone; otherwise the check after the upgrade would pass
    // without proving anything.
    ASSERT_EQ(query(codeIndex), 0);

    auto store = OpenOrFail(path);
    ASSERT_TRUE(store);
    // Read through a second connection while the store is open, so the upgrade must already be
    // committed and not just pending inside the store.
    EXPECT_EQ(query("PRAGMA user_version"), HistoryStore::kSchemaVersion);
    EXPECT_EQ(query(codeIndex), 1);
    std::string error;
    for (int i = 0; i < 3; ++i) {
        const auto e = store->Get(ids[std::size_t(i)], error);
        ASSERT_TRUE(e) << error;
        // Seed i was used for ids[i], so the expected samples are built afresh and not taken from
        // the file before the upgrade.
        EXPECT_EQ(e->samples, Samples(i));
        EXPECT_EQ(e->peaks, Entry(i).peaks);
    }
    EXPECT_TRUE(store->Check().empty());
}

TEST(HistoryStore, ThePreviousAnalysisIsTheSameStationsLastBefore) {
    const TempDir dir("vx-history");
    auto store = OpenOrFail(dir / "h.sqlite");
    ASSERT_TRUE(store);
    std::string error;
    // Added out of time order on purpose: time decides, the id only between equal times.
    const std::int64_t late = *store->Add(Entry(1, 1, 300), error);
    const std::int64_t early = *store->Add(Entry(2, 1, 100), error);
    const std::int64_t other = *store->Add(Entry(3, 2, 200), error);
    const std::int64_t sameTime = *store->Add(Entry(4, 1, 300), error);
    // late and sameTime are both at 300, so the lower id counts as earlier: sameTime has late
    // before it, while late skips sameTime and gets early. The entry of station 2 at 200 lies
    // between them in time but belongs to another station. 9999 is an id that was not added.
    const struct {
        std::int64_t of;
        std::optional<std::int64_t> previous;
    } cases[] = {
        {late, early}, {sameTime, late}, {early, std::nullopt}, {other, std::nullopt}, {9999, std::nullopt}};
    for (const auto& c : cases) {
        EXPECT_EQ(store->Previous(c.of, error), c.previous) << c.of;
        // Having no previous analysis is a normal answer, so it leaves the error empty.
        EXPECT_EQ(error, "");
    }
}

TEST(HistoryStore, LookingAtAHistoryThatIsNotThereCreatesNothing) {
    const TempDir dir("vx-history");
    const std::string path = dir / "sub/h.sqlite";
    // The error starts with old text to show that OpenExisting clears it. A caller sees null with
    // an empty error and knows the history is absent, not unreadable.
    std::string error = "stale", notice;
    EXPECT_FALSE(HistoryStore::OpenExisting(path, error, notice));
    EXPECT_EQ(error, "");
    EXPECT_FALSE(std::filesystem::exists(dir / "sub"));
    // The temporary store creates the file and is closed at the end of the statement; the same
    // call to OpenExisting must then succeed.
    ASSERT_TRUE(OpenOrFail(path));
    EXPECT_TRUE(HistoryStore::OpenExisting(path, error, notice)) << error;
}

// The disk fills (a file-size limit in a child stands in for it): the recorder says once that
// the history is off, keeps nothing more, and every entry committed before is there, whole.
TEST(HistoryRecorder, AFullDiskTurnsTheHistoryOffAndKeepsWhatWasCommitted) {
    const TempDir dir("vx-history");
    const std::string path = dir / "h.sqlite";
    // Creates the database before the limit applies and closes it at once, so that no SQLite
    // connection is carried across the fork, which SQLite does not allow.
    ASSERT_TRUE(OpenOrFail(path));
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit, so it never returns into the test runner or runs the
    // parent's cleanup, such as removing the directory. The exit code tells the parent which step
    // went wrong; 0 is the expected end.
    if (child == 0) {
        ::close(fds[0]);
        ::signal(SIGXFSZ, SIG_IGN);
        // Room for a few entries of about 7 kB each, database and log together.
        const rlimit limit{64 * 1024, 64 * 1024};
        // Set after the fork, so it binds the child alone. With SIGXFSZ ignored, a write past the
        // limit fails with an error that the recorder can handle instead of ending the process.
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(2);
        HistoryRecorder recorder(path);
        for (int i = 0; i < 100; ++i) {
            std::string message;
            const auto id = recorder.Record(Entry(i), message);
            // Pairs the id with the seed that made the entry; 0 stands for an entry that was not
            // stored.
            const std::int64_t report[2] = {id.value_or(0), i};
            if (::write(fds[1], report, sizeof report) != sizeof report) ::_exit(4);
            if (!id) {
                const bool told = message.starts_with("the history is off for this session: " + path + ": ");
                std::string again;
                // The failure is told once: the next Record returns no id and no message, and On()
                // is false.
                const bool quiet = !recorder.Record(Entry(i + 1), again) && again.empty() && !recorder.On();
                ::_exit(told && quiet ? 0 : 5);
            }
        }
        ::_exit(3);  // the limit was never reached
    }
    ::close(fds[1]);
    std::vector<std::pair<std::int64_t, int>> reported;
    std::int64_t report[2];
    // read returns 0 once the child has exited, because the parent closed its own write end above;
    // with that end open this loop would wait forever.
    while (::read(fds[0], report, sizeof report) == sizeof report)
        reported.emplace_back(report[0], int(report[1]));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // At least one entry was stored before the one that failed; with fewer reports the checks
    // below would prove nothing.
    ASSERT_GE(reported.size(), 2u);
    EXPECT_EQ(reported.back().first, 0);  // the one that did not fit

    auto store = OpenOrFail(path);
    ASSERT_TRUE(store);
    EXPECT_TRUE(store->Check().empty());
    std::string error;
    // The last report is the failed entry, so ten reports would mean nine entries. The loop below
    // leaves it out in the same way.
    EXPECT_EQ(store->List(Filter(std::nullopt), error)->size(), reported.size() - 1);
    for (std::size_t k = 0; k + 1 < reported.size(); ++k) {
        const auto e = store->Get(reported[k].first, error);
        ASSERT_TRUE(e) << reported[k].first;
        EXPECT_EQ(e->samples, Samples(reported[k].second));
    }
}

// A child adds entries and reports each id once Add has returned; the parent kills it at a
// random moment. Every reported entry must be there, whole, and the file must open sound.
TEST(HistoryStore, AWriterKilledAtRandomLosesNothingCommitted) {
    const TempDir dir("vx-history");
    const std::string path = dir / "h.sqlite";
    // A fixed seed repeats the drawn numbers from run to run, though the exact moment of the kill
    // still depends on scheduling.
    std::mt19937 random(20261218);
    std::set<std::int64_t> committed;
    int seed = 0;
    for (int round = 0; round < 5; ++round) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        // Each round has its own 200 seeds, 0 to 199, then 200 to 399, so samples from different
        // rounds cannot be confused.
        const int first = seed;
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(fds[0]);
            std::string error, notice;
            // The store is opened after the fork, so the connection belongs to the child alone and
            // dies with it.
            auto store = HistoryStore::Open(path, error, notice);
            if (!store) ::_exit(2);
            for (int i = first; i < first + 200; ++i) {
                const auto id = store->Add(Entry(i), error);
                if (!id) ::_exit(3);
                // The kill can fall between Add and this write, leaving an entry stored but not
                // reported. For that reason the parent looks up the reported ids and does not
                // compare totals.
                const std::int64_t report[2] = {*id, i};
                if (::write(fds[1], report, sizeof report) != sizeof report) ::_exit(4);
            }
            ::_exit(0);
        }
        ::close(fds[1]);
        // At most 150 of the 200 entries, so the child usually still has work to do when the
        // signal comes.
        const int killAfter = std::uniform_int_distribution<int>(1, 150)(random);
        std::vector<std::pair<std::int64_t, int>> reported;
        std::int64_t report[2];
        // Reading goes on after the kill until the pipe is empty: reports still waiting there are
        // for entries whose Add had returned, so they must survive as well.
        while (::read(fds[0], report, sizeof report) == sizeof report) {
            reported.emplace_back(report[0], int(report[1]));
            if (int(reported.size()) == killAfter) {
                ::usleep(std::uniform_int_distribution<int>(0, 3000)(random));
                ::kill(child, SIGKILL);
            }
        }
        ::close(fds[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        // The child may finish its 200 entries before the signal arrives, so a clean exit is
        // accepted too. Other exit codes mean that opening, adding or reporting failed.
        ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0));

        std::string error, notice;
        auto store = HistoryStore::Open(path, error, notice);
        ASSERT_TRUE(store) << error;
        // What a killed writer leaves behind must be recovered silently and not be taken for
        // damage.
        EXPECT_EQ(notice, "");
        EXPECT_TRUE(store->Check().empty());
        for (const auto& [id, i] : reported) {
            const auto e = store->Get(id, error);
            ASSERT_TRUE(e) << "entry " << id << " of round " << round << " is lost";
            EXPECT_EQ(e->samples, Samples(i));
            EXPECT_EQ(e->curve, Entry(i).curve);
            committed.insert(id);
        }
        // Goes through the entries of earlier rounds again, since a later kill or recovery must
        // not cost them either.
        for (std::int64_t id : committed) EXPECT_TRUE(store->Get(id, error)) << id;
        seed += 200;
    }
}

// Programs starting at once on a history not made yet: the one creating it holds locks the others
// wait for; none takes that for damage.
TEST(HistoryStore, ProgramsCreatingTheHistoryAtOnceAllLandNothingMovedAside) {
    const TempDir dir("vx-history");
    for (int round = 0; round < 5; ++round) {
        // A new file name for each round, and the parent does not open it first, so the children
        // race to create it every time.
        const std::string path = dir / ("h" + std::to_string(round) + ".sqlite");
        std::vector<pid_t> children;
        for (int c = 0; c < 4; ++c) {
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                std::string error, notice;
                auto store = HistoryStore::Open(path, error, notice);
                if (!store) ::_exit(2);
                // A notice would mean that this child took a half-made database for a damaged one.
                if (!notice.empty()) ::_exit(3);
                for (int i = 0; i < 5; ++i)
                    if (!store->Add(Entry(100 * c + i, c + 1), error)) ::_exit(4);
                ::_exit(0);
            }
            children.push_back(child);
        }
        for (pid_t child : children) {
            int status = 0;
            ::waitpid(child, &status, 0);
            // EXPECT lets the loop go on after a failure, so the remaining children are still
            // waited for.
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round << ": " << status;
        }
        auto store = OpenOrFail(path);
        ASSERT_TRUE(store);
        std::string error;
        // Four children with five entries each give 20. Fewer would mean that one child replaced
        // the file another had written to.
        EXPECT_EQ(store->List({}, error)->size(), 20u) << "round " << round;
    }
    for (const auto& f : std::filesystem::directory_iterator(dir.path))
        EXPECT_EQ(f.path().string().find(".damaged-"), std::string::npos) << f.path();
}

TEST(HistoryStore, TwoWritersAtOnceBothLand) {
    const TempDir dir("vx-history");
    const std::string path = dir / "h.sqlite";
    // The file is made and closed before the forks, so this test is about two writers on a
    // finished database, not about creating it.
    ASSERT_TRUE(OpenOrFail(path));
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        children[c] = ::fork();
        ASSERT_GE(children[c], 0);
        if (children[c] == 0) {
            std::string error, notice;
            auto store = HistoryStore::Open(path, error, notice);
            if (!store) ::_exit(2);
            // Seeds 1000 to 1049 go to station 1 and 2000 to 2049 to station 2, so the station
            // tells which child wrote an entry.
            for (int i = 0; i < 50; ++i)
                if (!store->Add(Entry(1000 * (c + 1) + i, c + 1), error)) ::_exit(3);
            ::_exit(0);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    auto store = OpenOrFail(path);
    std::string error;
    // Counting by station shows that neither writer lost entries to the other, which a total alone
    // would not pin on one of them.
    EXPECT_EQ(store->List(Filter(1), error)->size(), 50u);
    EXPECT_EQ(store->List(Filter(2), error)->size(), 50u);
}

}  // namespace
}  // namespace vx
