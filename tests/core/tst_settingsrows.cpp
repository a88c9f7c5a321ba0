// The settings table: its shape, the factory rows made from it and the row
// layouts of the save and the load.
#include <QtTest>

#include <algorithm>
#include <set>
#include <utility>

#include "core/factorysettings.h"
#include "core/settingsrows.h"
#include "core/wizardpara.h"

class TestSettingsRows : public QObject {
  Q_OBJECT

 private slots:
  // Every row's settings fill its positions from 1 without gap or overlap,
  // every element of an array field lies inside the array and is stored at
  // one position only, and the load reads every row once.
  void tableIsWellFormed() {
    // One set serves all rows, so an element claimed by two rows fails just as one claimed twice
    // within a row does.
    std::set<std::pair<QString, int>> stored;  // (field, element)
    std::set<int> ranks;
    std::set<QString> names;
    for (const SettingsRowDecl& row : SettingsTable()) {
      // Names have to be unique because loadAndSaveLayouts pairs the rows of its two layouts by
      // name.
      QVERIFY2(names.insert(row.name).second, row.name);
      QVERIFY2(ranks.insert(row.loadRank).second, row.name);
      // A text row has no numbered positions, only a factory text, which may be empty but not
      // null. Its name and load rank are already checked above, so skipping the rest loses
      // nothing.
      if (row.isText()) {
        QVERIFY2(row.settings.empty(), row.name);
        QVERIFY2(row.factoryText != nullptr, row.name);
        continue;
      }
      QVERIFY2(!row.settings.empty(), row.name);
      // The position the next setting must start at. A setting at position 1 that covers 8
      // elements moves it to 9, so a following setting at 8 (overlap) or 10 (gap) fails.
      int next = 1;
      for (const SettingDecl& s : row.settings) {
        const QString where =
            QStringLiteral("%1.%2 %3").arg(row.name).arg(s.position).arg(s.field.name);
        QVERIFY2(s.position == next, qPrintable(where));
        QVERIFY2(s.count() > 0, qPrintable(where));
        // Restore values are optional; where given, there is one for each factory value, and only
        // in a row marked restoredWhenMissing.
        QVERIFY2(s.restored.empty() ||
                     (row.restoredWhenMissing && s.restored.size() == s.factory.size()),
                 qPrintable(where));
        next += s.count();
        const bool spare = QString(s.field.name) == "spare";
        // An extent of 0 marks a field that is not an array: it has no element but 0 and takes one
        // position. Only the filler "spare" may cover several.
        if (s.field.extent == 0) {
          QVERIFY2(s.first == 0 && (s.count() == 1 || spare), qPrintable(where));
        } else {
          // The end is exclusive: with extent 8, first 4 and count 4 the last element is 7 and
          // passes, while count 5 would reach 9 and fail.
          QVERIFY2(s.first >= 0 && s.first + s.count() <= s.field.extent, qPrintable(where));
        }
        // Filler positions hold no setting of their own, so the same name may turn up repeatedly
        // and stays out of the uniqueness check.
        if (spare) continue;
        for (int i = 0; i < s.count(); ++i)
          QVERIFY2(stored.insert({s.field.name, s.first + i}).second, qPrintable(where));
      }
    }
    // As many distinct ranks as rows, the lowest 1 and the highest the row count: together this
    // leaves no gap in the load order.
    QCOMPARE(int(ranks.size()), int(SettingsTable().size()));
    QCOMPARE(*ranks.begin(), 1);
    QCOMPARE(*ranks.rbegin(), int(SettingsTable().size()));
  }

  // The factory rows as a new installation has always had them.
  void factoryRows() {
    // Written out here instead of derived from the table, so that an accidental change of the
    // table shows. The order counts too, as the rows are compared index by index.
    const std::vector<std::pair<QString, QString>> expected = {
        {"trigInDelay", "10 10 10 10 10 10 10 10"},
        {"exposeTime", "30 30 30 30"},
        {"sharp", "0 0 0 0"},
        {"contrast", "100 100 100 100"},
        {"adjustPlus", "32 32 32 32"},
        {"numFailDetect", "0 0 0 0 0 0 0 0"},
        {"numAllDetect", "100 100 100 100 100 100 100 100"},
        {"isPswUsed", "0"},
        {"password", ""},
        {"system1", "0 1 0 -1 0 1 0 0 100 0"},
        {"system2", "0 10 3 200 10 10 0 0 0 1 1 1 1 0 200 10 12 60"},
        {"system3", "0 0 2 1 1 1 0 0 300 0 0"},
        {"system4", "0 192 168 1 100 255 255 255 0 192 168 1 1 3 10"},
        {"system5", "30 30 32 32 0 0 100 100 0 0 0 0"},
        {"system6", "30 30 32 32 0 0 100 100 0 0 0 0"},
        {"system7", "0 0 0 0 0 0 1 0 0 0 0 70 0 0 1 1 1 1 0 1"},
        {"system8", "2 0 1 2 3 4 5 6 7 0 0 0 0 0 0 0 0 0 0 0"},
        {"system9", "0 0 -1 -1 -1 -1 -1 -1 0 0 0 0 0 0 0 0 0 0 0 0"},
        {"system10", "0 3 10 11 12 13 14 15 0 1 2 3 4 5 6 7 0 0 0 0"},
        {"CntNet", "0 1 3 0 0 6 1 10000"},
        {"CntNet_UseName", "null"},
        {"CntNet_MsgTechName", ""},
        {"CntNet_MsgTechNum", ""},
        {"CntNet_ProName", ""},
        {"CntNet_Operator", ""},
        {"maintenanceCode", "5862"},
        {"maintenanceHourOffset", "0"},
    };
    const std::vector<std::pair<QString, QString>> rows = FactorySettings::SettingsRows();
    // A failed QCOMPARE leaves the test, so the loop below cannot index past the shorter list.
    QCOMPARE(rows.size(), expected.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      QCOMPARE(rows[i].first, expected[i].first);
      QCOMPARE(rows[i].second, expected[i].second);
    }
  }

  // The load reads the rows in its own order and numFailDetect position 1
  // into machineMode; the save writes it from machineModeNew. Otherwise the
  // two layouts are the same.
  void loadAndSaveLayouts() {
    // Positions are addresses of members of this object. Both layouts must come from the same p,
    // or no two positions would compare equal.
    WizardPara p;
    const std::vector<SettingsRow> save = SettingsRowsOf(p, RowUse::Save);
    const std::vector<SettingsRow> load = SettingsRowsOf(p, RowUse::Load);
    QStringList loadOrder;
    for (const SettingsRow& r : load) loadOrder << r.name;
    QCOMPARE(loadOrder,
             QString("trigInDelay exposeTime adjustPlus numFailDetect numAllDetect "
                     "isPswUsed password system1 system2 system3 system4 sharp "
                     "contrast system5 system6 system7 system8 system9 system10 CntNet "
                     "CntNet_UseName CntNet_MsgTechName CntNet_MsgTechNum "
                     "CntNet_ProName CntNet_Operator maintenanceCode maintenanceHourOffset")
                 .split(' '));
    QCOMPARE(load.size(), save.size());
    int differing = 0;
    for (const SettingsRow& s : save) {
      // Looked up by name, since the two layouts list their rows in different orders.
      const auto l = std::find_if(load.begin(), load.end(),
                                  [&](const SettingsRow& r) { return r.name == s.name; });
      QVERIFY(l != load.end());
      QCOMPARE(l->text, s.text);
      QCOMPARE(l->positions.size(), s.positions.size());
      for (size_t i = 0; i < s.positions.size(); ++i) {
        if (l->positions[i] == s.positions[i]) continue;
        ++differing;
        QCOMPARE(s.name, QStringLiteral("numFailDetect"));
        QCOMPARE(i, size_t(0));
        QCOMPARE(l->positions[i], &p.machineMode);
        QCOMPARE(s.positions[i], &p.machineModeNew);
      }
    }
    // Without this count, layouts that do not differ at all would pass too.
    QCOMPARE(differing, 1);
  }
};

QTEST_GUILESS_MAIN(TestSettingsRows)
#include "tst_settingsrows.moc"
