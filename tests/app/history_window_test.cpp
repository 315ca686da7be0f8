// The window keeps each completed analysis in the history: with its samples, before the result
// shows as complete; not at all once its check item is off, which it remembers; and a history
// that cannot be written is one warning while the result still shows.
#include <gtest/gtest.h>

#include <QAction>
#include <filesystem>
#include <fstream>
#include <string>

#include "files/historystore.h"
#include "platform/settingsstore.h"
#include "tests/support/apprig.h"
#include "tests/support/tempdir.h"

namespace vx::test {
namespace {

std::optional<std::vector<HistorySummary>> Kept(const std::string& path) {
    std::string error, notice;
    auto store = HistoryStore::Open(path, error, notice);
    if (!store) return std::nullopt;
    return store->List({}, error);
}

TEST(WindowHistory, EachAnalysisIsKeptWithItsSamplesUnsavedOrNot) {
    SimulatedAppRig rig{ampsim::AmpConfig{}};
    MainWindow& w = rig.Window();
    std::size_t keptWhenShown = 0;
    const std::string db = rig.app.dir / "history.sqlite";
    // Committed before the window tells that the result is complete.
    QObject::connect(&w, &MainWindow::resultChanged, [&] {
        if (const auto list = Kept(db)) keptWhenShown = list->size();
    });
    ASSERT_TRUE(rig.Analyse());
    ASSERT_TRUE(rig.Analyse());
    EXPECT_EQ(keptWhenShown, 2u);
    EXPECT_TRUE(w.shownResult().unsaved);

    std::string error, notice;
    auto store = HistoryStore::Open(db, error, notice);
    ASSERT_TRUE(store) << error;
    const auto list = store->List({}, error);
    ASSERT_EQ(list->size(), 2u);
    const auto newest = store->Get((*list)[0].id, error);
    ASSERT_TRUE(newest) << error;
    EXPECT_EQ(newest->samples, w.shownResult().samples.at(0));
    EXPECT_EQ(newest->port, "COM1");
    EXPECT_EQ(newest->device, SimulatedAppRig::kDevice);
    EXPECT_EQ(newest->baudRate, 38400);
    EXPECT_EQ(newest->amplifierCode, 0x1234);
    // The simulator's plant has its resonance at 500 Hz (with the anti-resonance at 250 Hz
    // pulling the gain's maximum within 1 %).
    ASSERT_TRUE((*list)[0].resonanceHz);
    EXPECT_NEAR(*(*list)[0].resonanceHz, 500, 5);
    EXPECT_TRUE(rig.app.prompts.shown.empty());
}

TEST(WindowHistory, OffKeepsNothingAndIsRemembered) {
    SimulatedAppRig rig{ampsim::AmpConfig{}};
    auto* item = Child<QAction>(rig.Window(), "historyAction");
    EXPECT_TRUE(item->isEnabled());
    EXPECT_TRUE(item->isChecked());
    item->setChecked(false);
    ASSERT_TRUE(rig.Analyse());
    EXPECT_FALSE(std::filesystem::exists(rig.app.dir / "history.sqlite"));
    // What the next window reads (window.ini in the configuration folder).
    EXPECT_EQ(Slurp(rig.app.dir / "config/vexolan/window.ini"), "[History]\nEnabled=0\n");
    EXPECT_FALSE(WindowMemory(rig.app.dir / "config/vexolan/window.ini").HistoryOn());
}

TEST(WindowHistory, AnUnwritableHistoryIsOneWarningAndTheResultStillShows) {
    SimulatedAppRig rig{ampsim::AmpConfig{}};
    // A folder where the database should be: it cannot be opened as a file.
    std::filesystem::create_directories(rig.app.dir / "history.sqlite");
    ASSERT_TRUE(rig.Analyse());
    ASSERT_TRUE(rig.Analyse());
    const auto warnings = rig.app.prompts.Texts("warning");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].toStdString(), "the history is off for this session: cannot create " +
                                             (rig.app.dir / "history.sqlite") + ": Is a directory");
    EXPECT_EQ(rig.Window().shownResult().samples.size(), 1u);
    EXPECT_TRUE(rig.Window().shownResult().unsaved);
}

}  // namespace
}  // namespace vx::test
