/*
 * Writes the question that asks whether to continue an interrupted run. It shows the chosen areas
 * and genres, the file, the time of last progress and how far the run got. The helpers look up
 * prefecture and genre keys in the reference lists and silently skip out-of-range keys. Names
 * shortens long lists to five names and a count of the rest. Times are shown in local time, and
 * text that cannot be read as a time is shown as "不明".
 */
#include "app/run_summary.h"

#include <QDateTime>
#include <QStringList>
#include <algorithm>

#include "common/cp932.h"
#include "common/reference_lists.h"
#include "run/run_counts.h"

namespace Unizelvino {
namespace {

// At most a few names, then how many more: a whole country's list would fill the screen.
QString Names(const QStringList& names) {
  constexpr int kShown = 5;
  // With seven names, the first five are joined by "、" and " ほか 2 件" follows.
  if (names.size() <= kShown) return names.join(QStringLiteral("、"));
  return names.mid(0, kShown).join(QStringLiteral("、")) +
         QStringLiteral(" ほか %1 件").arg(names.size() - kShown);
}

QString Areas(const zlv::RunSelection& selection) {
  QStringList names;
  if (const auto* prefectures = std::get_if<zlv::PrefectureSelection>(&selection.areas)) {
    for (int key : prefectures->keys) {
      // Prefecture keys are 1-based (1 to kPrefectureCount) and index kPrefectureNames at key - 1.
      if (key >= 1 && key <= zlv::kPrefectureCount)
        names << QString::fromUtf8(zlv::kPrefectureNames[key - 1].data(),
                                   static_cast<int>(zlv::kPrefectureNames[key - 1].size()));
    }
    return Names(names);
  }
  // Any selection that is not a PrefectureSelection is read as a CitySelection.
  const auto& cities = std::get<zlv::CitySelection>(selection.areas);
  // City names are held in CP932 and converted to UTF-8 before display.
  for (const std::string& name : cities.names)
    names << QString::fromStdString(zlv::cp932::ToUtf8(name));
  const int key = cities.prefectureKey;
  const QString prefecture =
      key >= 1 && key <= zlv::kPrefectureCount
          ? QString::fromUtf8(zlv::kPrefectureNames[key - 1].data(),
                              static_cast<int>(zlv::kPrefectureNames[key - 1].size()))
          : QString();
  // Gives the prefecture followed by the cities in full-width parentheses; an unknown prefecture
  // key leaves only the parenthesised names.
  return prefecture + QStringLiteral("（") + Names(names) + QStringLiteral("）");
}

QString Genres(const zlv::RunSelection& selection) {
  if (selection.allGenres) return QStringLiteral("全ジャンル");
  QStringList names;
  // Genre numbers are 0-based, unlike prefecture keys.
  for (int genre : selection.genres) {
    if (genre >= 0 && genre < zlv::kGenreCount)
      names << QString::fromUtf8(zlv::kGenres[genre].name.data(),
                                 static_cast<int>(zlv::kGenres[genre].name.size()));
  }
  return Names(names);
}

// The record's UTC time in the desktop's own time zone.
QString LocalTime(const std::string& utc) {
  // A string that does not parse as ISO 8601 gives an invalid QDateTime and thus "不明".
  const QDateTime time = QDateTime::fromString(QString::fromStdString(utc), Qt::ISODate);
  return time.isValid() ? time.toLocalTime().toString(QStringLiteral("yyyy/MM/dd HH:mm"))
                        : QStringLiteral("不明");
}

}  // namespace

QString InterruptedRunText(const zlv::PendingRun& pending, int pairsTotal) {
  const zlv::RunRecord& record = pending.record;
  const zlv::RunCounts counts =
      zlv::CountsFromJson(record.latestCounts.empty() ? record.counts : record.latestCounts);
  QString text = QStringLiteral("前回の取得が途中で終了しています。\n\n");
  if (pending.selection) {
    text += QStringLiteral("地域: ") + Areas(*pending.selection) + "\n";
    text += QStringLiteral("ジャンル: ") + Genres(*pending.selection) + "\n";
  }
  text += QStringLiteral("ファイル: ") + QString::fromStdString(record.outFile) + "\n";
  // The file mark's time is used when the file was marked; otherwise the run's start time.
  const std::string& stoppedAt = record.fileMark ? record.fileMark->markedAt : record.startedAt;
  text += QStringLiteral("最後に進んだ時刻: ") + LocalTime(stoppedAt) + "\n";
  // A pairsTotal of 0 or less omits the total and percentage, which also avoids dividing by zero.
  if (pairsTotal > 0) {
    // Capping keeps the figures consistent: 150 pairs walked of 120 shows 120 / 120 (100%).
    const int done = std::min(counts.pairsWalked, pairsTotal);
    text += QStringLiteral(
                "進み具合: 郵便番号とジャンルの組 %1 / %2 件（%3%）、書き込んだ店舗 %4 件\n\n")
                .arg(done)
                .arg(pairsTotal)
                .arg(done * 100 / pairsTotal)
                .arg(counts.rowsWritten);
  } else {
    text += QStringLiteral("進み具合: 郵便番号とジャンルの組 %1 件、書き込んだ店舗 %2 件\n\n")
                .arg(counts.pairsWalked)
                .arg(counts.rowsWritten);
  }
  return text + QStringLiteral("続きから再開しますか？");
}

}  // namespace Unizelvino
