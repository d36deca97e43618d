/*
 * Puts the built program into a test's own folder, polls a condition with a one-minute hang guard,
 * and kills a started program and waits for it. The three helpers share no state, so a test may
 * use any one of them alone.
 */
#include "program_process.h"

#include <QDeadlineTimer>
#include <QThread>
#include <system_error>

namespace zlv::test {

std::filesystem::path PlaceProgram(const std::filesystem::path& folder) {
  const std::filesystem::path built(ZELVINO_EXE);
  const std::filesystem::path placed = folder / built.filename();
  std::error_code error;
  // The error_code overload reports a failed link, for instance across file systems, instead of
  // throwing; copy_file then throws if the copy fails as well.
  std::filesystem::create_hard_link(built, placed, error);
  if (error) std::filesystem::copy_file(built, placed);
  return placed;
}

bool PollUntil(const std::function<bool()>& done) {
  const QDeadlineTimer hangGuard(60 * 1000);
  while (!done()) {
    if (hangGuard.hasExpired()) return false;
    QThread::msleep(20);
  }
  return true;
}

void StopProgram(QProcess& program) {
  if (program.state() == QProcess::NotRunning) return;
  program.kill();
  program.waitForFinished(-1);
}

}  // namespace zlv::test
