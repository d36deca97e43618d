// A second copy of the program ends at once with exit code 1 and shows nothing.
#include <gtest/gtest.h>
#include <QLockFile>
#include <QProcess>

#include "app/single_instance.h"

namespace {

TEST(SingleInstance, SecondCopyExitsWithOneAndShowsNothing) {
  Unizelvino::SingleInstance first;
  ASSERT_TRUE(first.Acquired());
  EXPECT_FALSE(Unizelvino::SingleInstance().Acquired());

  QProcess second;
  second.start(QStringLiteral(ZELVINO_EXE), {});
  ASSERT_TRUE(second.waitForFinished(-1));
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 1);
  EXPECT_TRUE(second.readAllStandardOutput().isEmpty());
  EXPECT_TRUE(second.readAllStandardError().isEmpty());
}

}  // namespace
