#include "app/connection_dialog.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "common/net/ca_file.h"
#include "common/private_folder.h"
#include "common/settings.h"

namespace Unizelvino {
namespace {

struct Field {
  const char* key;
  const char* caption;
};
constexpr Field kFieldsShown[ConnectionDialog::kFields] = {
    {"PortalRoot", "配達ポータル"},
    {"PostalLookupRoot", "郵便番号検索サービス（省略可・空欄なら郵便番号を調べません）"},
    {"PostalSiteRoot", "郵便番号サイト（省略可・郵便番号テーブルの作り直しに使います）"},
    {"CaFile", "証明書ファイル（省略可）"},
};
constexpr int kCaFileField = 3;

// A check must not hold the window for long: each root gets this much, whatever the file says.
constexpr int kCheckSeconds = 10;

const QString kCheckCaption = QStringLiteral("接続を確認 (&T)");
const QString kChecking = QStringLiteral("確認中…");

QString Utf8(const std::string& text) { return QString::fromUtf8(text.c_str()); }

// The values go to the file as the run takes them: the roots are ASCII, and CaFile is opened by
// its bytes, so a path stays in the system's own encoding, not the comments' code page.
QString FromFile(const std::string& bytes) { return Utf8(bytes); }
std::string ToFile(const QString& text) { return text.trimmed().toUtf8().toStdString(); }

}  // namespace

ConnectionDialog::ConnectionDialog(std::filesystem::path programFolder, const QString& problem,
                                   QWidget* parent)
    : QDialog(parent),
      programFolder_(std::move(programFolder)),
      file_(zlv::SettingsPath(programFolder_)) {
  setWindowTitle(QStringLiteral("接続先の設定"));
  auto* layout = new QVBoxLayout(this);
  if (!problem.isEmpty()) {
    banner_ = new QLabel(problem, this);
    banner_->setObjectName(QStringLiteral("problem"));
    banner_->setWordWrap(true);
    banner_->setTextFormat(Qt::PlainText);
    banner_->setStyleSheet(QStringLiteral("color: #b00000;"));
    // Its place stays when it goes, so that the fields under it do not move up under the mouse.
    QSizePolicy keepPlace = banner_->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    banner_->setSizePolicy(keepPlace);
    layout->addWidget(banner_);
  }
  auto* where = new QLabel(
      QStringLiteral("設定ファイル %1 の [Network]").arg(QString::fromStdString(file_.string())),
      this);
  where->setTextFormat(Qt::PlainText);
  where->setWordWrap(true);
  layout->addWidget(where);

  const zlv::SettingsFileRead read = zlv::ReadSettingsFile(file_);
  const std::string bytes = read.bytes.value_or(std::string());
  auto* grid = new QGridLayout;
  for (int i = 0; i < kFields; ++i) {
    const int row = i * 2;
    auto* caption = new QLabel(
        QStringLiteral("%1 (%2)").arg(Utf8(kFieldsShown[i].caption), kFieldsShown[i].key), this);
    edits[i] = new QLineEdit(this);
    edits[i]->setAccessibleName(QString::fromLatin1(kFieldsShown[i].key));
    edits[i]->setMinimumWidth(320);
    edits[i]->setText(
        FromFile(zlv::FindIniValue(bytes, "Network", kFieldsShown[i].key).value_or("")));
    caption->setBuddy(edits[i]);
    problems[i] = new QLabel(this);
    problems[i]->setTextFormat(Qt::PlainText);
    problems[i]->setWordWrap(true);
    problems[i]->setStyleSheet(QStringLiteral("color: #b00000;"));
    // A line kept for it, so that no field moves when a message comes or goes.
    problems[i]->setMinimumHeight(problems[i]->fontMetrics().lineSpacing() * 2);
    problems[i]->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(caption, row, 0);
    grid->addWidget(edits[i], row, 1);
    grid->addWidget(problems[i], row + 1, 1, 1, 2);
    if (i < static_cast<int>(answers.size())) {
      // In the field's message line: a sentence has room there, and the line is kept for it
      // already. A field shows either, never both: its answer goes when the value changes, and
      // a field with a message is not asked.
      answers[i] = new QLabel(this);
      answers[i]->setTextFormat(Qt::PlainText);
      answers[i]->setWordWrap(true);
      answers[i]->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      grid->addWidget(answers[i], row + 1, 1, 1, 2);
    }
  }
  btnCaFile = new QPushButton(QStringLiteral("参照…"), this);
  grid->addWidget(btnCaFile, kCaFileField * 2, 2);
  layout->addLayout(grid);

  lblSaveProblem_ = new QLabel(this);
  lblSaveProblem_->setTextFormat(Qt::PlainText);
  lblSaveProblem_->setWordWrap(true);
  layout->addWidget(lblSaveProblem_);

  auto* buttons = new QHBoxLayout;
  btnCheck = new QPushButton(kCheckCaption, this);
  btnSave = new QPushButton(QStringLiteral("保存 (&S)"), this);
  btnClose = new QPushButton(QStringLiteral("閉じる"), this);
  btnSave->setDefault(true);
  buttons->addWidget(btnCheck);
  buttons->addStretch();
  buttons->addWidget(btnSave);
  buttons->addWidget(btnClose);
  layout->addLayout(buttons);

  // The message the dialog opened with stands for the values as they were: once the user
  // changes one, the fields' own messages take over.
  for (int i = 0; i < kFields; ++i)
    connect(edits[i], &QLineEdit::textChanged, this, [this, i] {
      if (banner_) banner_->setVisible(false);
      // An answer is about the value that was asked, not this one.
      if (i < static_cast<int>(answers.size())) {
        answers[i]->clear();
        answers[i]->setToolTip(QString());
        asked_[i].clear();
      }
      Validate();
    });
  connect(btnCaFile, &QPushButton::clicked, this, &ConnectionDialog::ChooseCaFile);
  connect(btnCheck, &QPushButton::clicked, this, &ConnectionDialog::CheckConnections);
  connect(btnSave, &QPushButton::clicked, this, [this] {
    if (Save()) accept();
  });
  connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
  Validate();
}

ConnectionDialog::~ConnectionDialog() { check_.reset(); }

void ConnectionDialog::done(int result) {
  if (check_) check_->Cancel();
  QDialog::done(result);
}

void ConnectionDialog::Validate() {
  const QString fileText = QString::fromStdString(file_.string());
  bool allGood = true;
  int firstProblem = -1;
  for (int i = 0; i < kFields; ++i) {
    const QString key = QString::fromLatin1(kFieldsShown[i].key);
    const QString text = edits[i]->text().trimmed();
    QString problem;
    const std::string tooLong =
        zlv::SettingLengthProblem(file_, "Network", kFieldsShown[i].key, ToFile(edits[i]->text()));
    if (!tooLong.empty()) {
      problem = Utf8(tooLong);
    } else if (i == kCaFileField) {
      if (!text.isEmpty()) {
        const std::string why =
            zlv::CaFileProblem(std::filesystem::path(text.toUtf8().toStdString()));
        if (!why.empty()) {
          problem = QStringLiteral("%1 の [Network] %2: %3").arg(fileText, key, Utf8(why));
        }
      }
    } else if (i == 0 && text.isEmpty()) {
      // Without the portal nothing can be collected: the key a run cannot do without.
      problem = QStringLiteral("%1 の [Network] %2 は必須です。").arg(fileText, key);
    } else if (!zlv::IsAcceptableRoot(text.toUtf8().toStdString())) {
      problem = QStringLiteral(
                    "%1 の [Network] %2 は https の URL（https://ホスト名）でなければなりません。")
                    .arg(fileText, key);
    }
    if (!problem.isEmpty()) allGood = false;
    // One message at a time: the one the dialog opened with while it stands, else the first
    // field's that has one.
    const bool shown =
        !problem.isEmpty() && firstProblem < 0 && !(banner_ && banner_->isVisibleTo(this));
    if (!problem.isEmpty() && firstProblem < 0) firstProblem = i;
    problems[i]->setProperty("problem", problem);
    problems[i]->setText(shown ? problem : QString());
  }
  btnSave->setEnabled(allGood);
  // The check needs a usable certificate file; a root left out is simply not tried. One check
  // at a time.
  btnCheck->setEnabled(!Checking() &&
                       problems[kCaFileField]->property("problem").toString().isEmpty());
}

void ConnectionDialog::ChooseCaFile() {
  const QString chosen = QFileDialog::getOpenFileName(
      this, QStringLiteral("証明書ファイルを選択してください"), edits[kCaFileField]->text(),
      QStringLiteral("証明書ファイル (*.pem *.crt);;すべてのファイル (*)"));
  if (!chosen.isEmpty()) edits[kCaFileField]->setText(chosen);
}

void ConnectionDialog::CheckConnections() {
  if (Checking()) return;
  zlv::NetworkSettings net = zlv::LoadNetworkSettings(programFolder_).settings;
  net.caFile = edits[kCaFileField]->text().trimmed().toUtf8().toStdString();
  net.requestSeconds = std::min(net.requestSeconds, kCheckSeconds);
  net.stallSeconds = std::min(net.stallSeconds, kCheckSeconds);
  net.retries = 0;
  std::vector<RootToCheck> roots;
  for (int i = 0; i < static_cast<int>(answers.size()); ++i) {
    std::string root = edits[i]->text().trimmed().toUtf8().toStdString();
    if (root.empty() || !problems[i]->property("problem").toString().isEmpty()) {
      answers[i]->clear();
      answers[i]->setToolTip(QString());
      asked_[i].clear();
      continue;
    }
    if (root.back() == '/') root.pop_back();
    answers[i]->setText(kChecking);
    answers[i]->setToolTip(QString());
    asked_[i] = edits[i]->text();
    if (i == 0) net.portalRoot = root;
    roots.push_back({i, root});
  }
  if (roots.empty()) return;
  // Called by name from the check's thread: nothing of the check travels inside Qt's event.
  check_ = std::make_unique<ConnectionCheck>(net, std::move(roots), [this] {
    QMetaObject::invokeMethod(this, "ShowCheckAnswers", Qt::QueuedConnection);
  });
  btnCheck->setText(kChecking);
  setCursor(Qt::BusyCursor);
  Validate();
}

void ConnectionDialog::ShowCheckAnswers() {
  // A call left over from a check that has ended finds none.
  if (!check_) return;
  for (const RootAnswer& answer : check_->TakeAnswers()) {
    const auto field = static_cast<std::size_t>(answer.field);
    // A value changed while it was asked keeps its own message, if it has one.
    if (asked_[field].isEmpty()) continue;
    answers[field]->setText(Utf8(answer.text));
    answers[field]->setToolTip(Utf8(answer.details));
  }
  if (!check_->Finished()) return;
  check_.reset();
  btnCheck->setText(kCheckCaption);
  unsetCursor();
  // The portal answered: the message the dialog opened with is answered too.
  if (banner_ && answers[0]->text().startsWith(QStringLiteral("応答あり")))
    banner_->setVisible(false);
  Validate();
  emit checkFinished();
}

bool ConnectionDialog::Save() {
  Validate();
  if (!btnSave->isEnabled()) return false;
  std::vector<std::pair<std::string, std::string>> entries;
  for (int i = 0; i < kFields; ++i)
    entries.emplace_back(kFieldsShown[i].key, ToFile(edits[i]->text()));
  // A db/ the program makes is the user's alone, as every folder it makes.
  zlv::MakePrivateFolders(file_.parent_path());
  if (std::string problem; !zlv::WriteIniValues(file_, "Network", entries, &problem)) {
    lblSaveProblem_->setText(
        QStringLiteral("設定ファイル %1 の [Network] に書き込めませんでした: %2")
            .arg(QString::fromStdString(file_.string()), Utf8(problem)));
    return false;
  }
  lblSaveProblem_->clear();
  return true;
}

}  // namespace Unizelvino
