/*
 * Builds the start-up message naming the folder and the lock's holder text, then adds advice
 * chosen in order: another user's lock first, then the user's own window, else to wait for the
 * holder to finish.
 */
#include "app/folder_in_use.h"

namespace Unizelvino {

bool HeldByOwnWindow(const zlv::FolderLock& lock) {
  return lock.holder() == zlv::LockHolder::kWindow && !lock.heldByAnotherUser();
}

QString FolderInUseText(const zlv::FolderLock& lock, const std::filesystem::path& programFolder) {
  const QString inUse = QStringLiteral("プログラムフォルダ %1 は%2が使用中です。")
                            .arg(QString::fromStdString(programFolder.string()),
                                 QString::fromStdString(lock.holderText()));
  if (lock.heldByAnotherUser()) {
    return inUse + QStringLiteral(
                       "\nその処理が終わってから起動するか、自分だけが使えるフォルダーに"
                       "プログラムを置いて起動してください。");
  }
  if (HeldByOwnWindow(lock)) {
    // No line break here: this advice follows the in-use sentence directly.
    return inUse + QStringLiteral(
                       "そのウィンドウが応答しません。\n"
                       "そのウィンドウを閉じてから（応答しなければ終了させてから）"
                       "起動してください。");
  }
  return inUse + QStringLiteral("\nその処理が終わってから起動してください。");
}

}  // namespace Unizelvino
