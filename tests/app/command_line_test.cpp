// The window's command line is answered without a window, also where no display can be opened:
// --version, --help, and the refusal of anything else.
#include <gtest/gtest.h>
#include <QProcess>
#include <QProcessEnvironment>
#include <string>

namespace {

// What the finished program gave: its exit code and both streams as bytes, for exact comparison.
struct Answer {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// The program run where no display, platform choice or runtime folder is to be had.
Answer RunWithoutDisplay(const QStringList& arguments) {
  // The test process sets QT_QPA_PLATFORM and XDG_RUNTIME_DIR itself, so these four variables are
  // removed from a copy of its environment. The child then starts with no display settings.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"}) {
    env.remove(QString::fromLatin1(name));
  }
  QProcess window;
  window.setProcessEnvironment(env);
  // The program path and the expected version come from the ZELVINO_EXE and ZLV_VERSION macros.
  // waitForFinished(-1) waits with no time limit.
  window.start(QStringLiteral(ZELVINO_EXE), arguments);
  EXPECT_TRUE(window.waitForFinished(-1));
  // NormalExit means the program ended on its own rather than crashing, so exitCode is meaningful.
  EXPECT_EQ(window.exitStatus(), QProcess::NormalExit);
  return {window.exitCode(), window.readAllStandardOutput().toStdString(),
          window.readAllStandardError().toStdString()};
}

TEST(WindowCommandLine, PrintsTheVersionWithoutADisplay) {
  const Answer answer = RunWithoutDisplay({QStringLiteral("--version")});
  EXPECT_EQ(answer.exitCode, 0);
  EXPECT_EQ(answer.out, std::string("zelvino ") + ZLV_VERSION + "\n");
  EXPECT_TRUE(answer.err.empty());
}

// --help wins even after --version or an unknown option, with exit code 0 and nothing on stderr.
TEST(WindowCommandLine, HelpDescribesTheProgramItsOptionsAndItsFolder) {
  for (const QStringList& arguments :
       {QStringList{QStringLiteral("--help")},
        QStringList{QStringLiteral("--version"), QStringLiteral("--help")},
        QStringList{QStringLiteral("--bogus"), QStringLiteral("--help")}}) {
    SCOPED_TRACE(arguments.join(u' ').toStdString());
    const Answer answer = RunWithoutDisplay(arguments);
    EXPECT_EQ(answer.exitCode, 0);
    EXPECT_TRUE(answer.err.empty()) << answer.err;
    for (const char* part : {"使い方: zelvino", "CSV", "--help", "--version", "db/zlv_data.db",
                             "~/.local/share/zelvino", "$XDG_DATA_HOME"}) {
      EXPECT_NE(answer.out.find(part), std::string::npos) << part << "\n" << answer.out;
    }
  }
}

// Exit code 2, nothing on stdout, and stderr names the refused argument in 「」 and points to
// zelvino --help.
TEST(WindowCommandLine, AnythingElseIsRefusedWithTwoBeforeAnyWindow) {
  for (const QStringList& arguments :
       {QStringList{QStringLiteral("--bogus")},
        QStringList{QStringLiteral("-platform"), QStringLiteral("xcb")},
        QStringList{QStringLiteral("--version"), QStringLiteral("shops.csv")}}) {
    SCOPED_TRACE(arguments.join(u' ').toStdString());
    const Answer answer = RunWithoutDisplay(arguments);
    EXPECT_EQ(answer.exitCode, 2);
    EXPECT_TRUE(answer.out.empty()) << answer.out;
    // The refused word is the stray file name when it comes last. Otherwise it is the first
    // argument, so "-platform xcb" must name -platform.
    const std::string refused = arguments.back() == QStringLiteral("shops.csv")
                                    ? "shops.csv"
                                    : arguments.front().toStdString();
    EXPECT_NE(answer.err.find("「" + refused + "」"), std::string::npos) << answer.err;
    EXPECT_NE(answer.err.find("zelvino --help"), std::string::npos) << answer.err;
  }
}

}  // namespace
