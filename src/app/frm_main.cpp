// Creation, first display and closing of the main window.
#include "app/frm_main.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QToolButton>
#include <algorithm>
#include <system_error>

#include "app/app_fonts.h"
#include "app/app_setup.h"
#include "app/check_list_box.h"
#include "app/database_recovery_offer.h"
#include "app/frm_main_guarded.h"
#include "app/hint_style.h"
#include "app/list_popup_style.h"
#include "app/manual_window.h"
#include "app/question_icon.h"
#include "app/reference_update_offer.h"
#include "common/program_files.h"
#include "common/reference_lists.h"
#include "desktop/vista_alt_fix.h"
#include "desktop/w7taskbar.h"
#include "store/program_folder.h"
#include "store/store.h"

namespace Unizelvino {
namespace {

const QString kImg01Hint = QStringLiteral(
    "チェックを入れると一度出力したデータは処理を\n中断して再開した時でも除外されます。");

// The lists' rows are 16 pixels, as the window was drawn; a font taller than that gets rows to
// fit it.
int CheckListRowHeight() {
  constexpr int kDesignedRowHeight = 16;
  return std::max(kDesignedRowHeight, QFontMetrics(CheckListFont()).height() + 2);
}

QListWidget* MakeCheckList(QWidget* parent, const QRect& geometry) {
  auto* list = new CheckListBox(CheckListRowHeight(), parent);
  list->setFont(CheckListFont());
  list->setGeometry(geometry);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setAttribute(Qt::WA_InputMethodEnabled, false);
  return list;
}

void AddCheckItems(QListWidget* list, const QStringList& texts) {
  for (const QString& text : texts) {
    auto* item = new QListWidgetItem(text);
    item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setCheckState(Qt::Unchecked);
    list->addItem(item);
  }
}

QStringList PrefectureTexts() {
  QStringList texts;
  for (std::string_view name : zlv::kPrefectureNames) {
    texts << QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
  }
  return texts;
}

QStringList GenreTexts() {
  QStringList texts;
  for (const zlv::GenreEntry& genre : zlv::kGenres) {
    texts << QString::fromUtf8(genre.name.data(), static_cast<qsizetype>(genre.name.size()));
  }
  return texts;
}

QCheckBox* MakeCheckBox(QWidget* parent, const QString& caption, const QRect& geometry) {
  auto* box = new QCheckBox(caption, parent);
  box->setGeometry(geometry);
  return box;
}

QPushButton* MakeButton(QWidget* parent, const QString& caption, const QRect& geometry) {
  auto* button = new QPushButton(caption, parent);
  button->setGeometry(geometry);
  // Return and Enter press the focused button, as Space does (outside a dialog Qt leaves them
  // to an auto-default button).
  button->setAutoDefault(true);
  return button;
}

}  // namespace

// FormCreate.
TFrmMain::TFrmMain(std::filesystem::path programFolder, std::unique_ptr<UserPrompts> prompts,
                   QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
      manualFile(InstalledManualPath()),
      installedDatabase(zlv::InstalledDatabase(zlv::ProcessFolderSearch().executableFolder)),
      programFolder_(std::move(programFolder)),
      prompts_(std::move(prompts)) {
  setWindowTitle(kProgramTitle);
  setWindowIcon(ProgramIcon());
  setFont(WindowFont());
  // The designed size is the least; the lists grow with the window, whose size is kept between
  // starts. The position is not: every start opens in the middle of the screen.
  setMinimumSize(kDesignedSize);
  resize(RememberedSize());
  move(screen()->availableGeometry().center() - rect().center());
  QPalette face = palette();
  face.setColor(QPalette::Window, face.color(QPalette::Button));
  setPalette(face);
  setAutoFillBackground(true);
  vistaAltFix_ = new Vistaaltfixunit::TVistaAltFix(this);
  CreateControls();

  taskbarReady = false;
  dbReady = false;
  const std::filesystem::path database = zlv::Store::DatabasePath(programFolder_);
  taskbarReady = W7taskbar::InitializeTaskbarAPI();
  std::error_code error;
  if (std::filesystem::exists(database, error)) {
    dbReady = true;
    Adocn = std::make_unique<zlv::Store>(database);
    img01->setToolTipDuration(60000);
    SetApplicationHintDelay(1);
    SetImg01Hint(true);
  }
  run_ = std::make_unique<RunController>(zlv::ProgramFolder(programFolder_), Adocn.get());
  connect(run_.get(), &RunController::progressStarted, this, &TFrmMain::StartProgress);
  connect(run_.get(), &RunController::shopWritten, this, &TFrmMain::CountShopWritten);
  connect(run_.get(), &RunController::progressRangeSet, this, &TFrmMain::InitProgress);
  connect(run_.get(), &RunController::progressStepped, this, &TFrmMain::StepProgress);
  connect(run_.get(), &RunController::statusLineShown, this, &TFrmMain::ShowRunStatus);
  connect(run_.get(), &RunController::waitShown, this, &TFrmMain::ShowWait);
  connect(run_.get(), &RunController::runEnded, this,
          [this](EndCode code) { Guarded([&] { FinishRun(code); }); });
}

// The workers end while the window is still whole: their last calls may reach it.
TFrmMain::~TFrmMain() { run_->StopWorkers(QDeadlineTimer(QDeadlineTimer::Forever)); }

void TFrmMain::CreateControls() {
  chkArea = MakeCheckBox(this, QStringLiteral(" 配達地域 : "), QRect(9, 14, 83, 14));
  cmbArea = new QComboBox(this);
  cmbArea->setGeometry(101, 10, 105, 20);
  cmbArea->setEditable(false);
  auto* popupStyle = new ListPopupStyle;
  popupStyle->setParent(cmbArea);
  cmbArea->setStyle(popupStyle);
  cmbArea->setMaxVisibleItems(20);
  cmbArea->addItem(QStringLiteral("（全都道府県）"));
  cmbArea->addItems(PrefectureTexts());
  cmbArea->setCurrentIndex(0);

  clstArea = MakeCheckList(this, QRect(6, 34, 200, 244));
  clstArea->setAccessibleName(QStringLiteral("配達地域"));
  AddCheckItems(clstArea, PrefectureTexts());
  chkSave =
      MakeCheckBox(this, QStringLiteral(" 一度出力した店舗情報は除く"), QRect(8, 283, 180, 14));
  img01 = new QLabel(this);
  img01->setGeometry(184, 282, 17, 17);
  img01->setPixmap(QuestionMarkPixmap());
  img01->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  img01->setAttribute(Qt::WA_TranslucentBackground);
  img01->setAccessibleName(QStringLiteral("「一度出力した店舗情報は除く」の説明"));
  img01->setAccessibleDescription(kImg01Hint);

  // Left of the help button, in the free corner right of the genre caption, so that no
  // control moves; labelled, so that a new user finds the settings.
  btnConnection = new QToolButton(this);
  btnConnection->setGeometry(300, 10, 58, 20);
  btnConnection->setText(QStringLiteral("設定…"));
  btnConnection->setFocusPolicy(Qt::NoFocus);
  btnConnection->setToolTip(QStringLiteral("接続先の設定 (Ctrl+,)"));
  btnConnection->setAccessibleName(QStringLiteral("接続先の設定"));
  connect(btnConnection, &QToolButton::clicked, this, [this] {
    EditConnection();
    ShowFirstStartGuide();
  });
  auto* connectionKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma), this);
  connect(connectionKey, &QShortcut::activated, this, [this] {
    if (!btnConnection->isEnabled()) return;
    EditConnection();
    ShowFirstStartGuide();
  });

  // In the free corner right of the genre caption, so that no control moves. Not a tab stop:
  // the tab order stays as designed, and F1 is the keyboard's way.
  btnHelp = new QToolButton(this);
  btnHelp->setGeometry(362, 10, 50, 20);
  btnHelp->setText(QStringLiteral("ヘルプ"));
  btnHelp->setFocusPolicy(Qt::NoFocus);
  btnHelp->setToolTip(QStringLiteral("マニュアルを開きます (F1)"));
  btnHelp->setAccessibleName(QStringLiteral("ヘルプ"));
  connect(btnHelp, &QToolButton::clicked, this, &TFrmMain::ShowManual);
  auto* helpKey = new QShortcut(QKeySequence(Qt::Key_F1), this);
  connect(helpKey, &QShortcut::activated, this, &TFrmMain::ShowManual);

  chkCtgr = MakeCheckBox(this, QStringLiteral(" ジャンル : "), QRect(215, 15, 82, 14));
  clstCtgr = MakeCheckList(this, QRect(212, 34, 200, 324));
  clstCtgr->setAccessibleName(QStringLiteral("ジャンル"));
  AddCheckItems(clstCtgr, GenreTexts());

  btnAction = MakeButton(this, QStringLiteral("取得開始 (&R)"), QRect(6, 301, 99, 28));
  btnClear = MakeButton(this, QStringLiteral("クリア (&N)"), QRect(106, 301, 100, 28));
  btnCancel = MakeButton(this, QStringLiteral("キャンセル (&C)"), QRect(6, 329, 200, 28));
  btnCancel->setEnabled(false);

  lblStatus = new QLabel(this);
  lblStatus->setTextFormat(Qt::PlainText);
  lblStatus->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  lblStatus->installEventFilter(this);
  SetStatus(QStringLiteral("　　"));

  // In the status line's place while the connection is not set, and the window is idle.
  lblGuide = new QLabel(this);
  lblGuide->setTextFormat(Qt::RichText);
  lblGuide->setText(
      QStringLiteral("はじめに接続先を設定してください <a href=\"settings\">[設定…]</a>"));
  lblGuide->setAccessibleName(QStringLiteral("はじめに接続先を設定してください"));
  lblGuide->setVisible(false);
  connect(lblGuide, &QLabel::linkActivated, this, [this] {
    EditConnection();
    ShowFirstStartGuide();
  });

  prgBar = new QProgressBar(this);
  prgBar->setGeometry(0, 375, 417, 16);
  prgBar->setRange(0, 100);
  prgBar->setValue(0);
  prgBar->setTextVisible(false);

  // Maintenance buttons: outside the client area, never shown, never enabled.
  btnUpdateArea = MakeButton(this, QStringLiteral("ｴﾘ1"), QRect(8, -9, 27, 17));
  btnUpdateArea2 = MakeButton(this, QStringLiteral("ｴﾘ2"), QRect(35, -9, 27, 17));
  for (QPushButton* hidden : {btnUpdateArea, btnUpdateArea2}) {
    hidden->setVisible(false);
    hidden->setEnabled(false);
  }

  QWidget* order[] = {chkArea,   cmbArea,  clstArea,  chkSave, chkCtgr,       clstCtgr,
                      btnAction, btnClear, btnCancel, prgBar,  btnUpdateArea, btnUpdateArea2};
  for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

  // The check-all handlers follow every change of their box's state (SetCheckAllDetached
  // excepted); cmbAreaClick and the list handlers only the user's own choices and toggles.
  connect(chkArea, &QCheckBox::toggled, this, &TFrmMain::chkAreaClick);
  connect(chkCtgr, &QCheckBox::toggled, this, &TFrmMain::chkCtgrClick);
  connect(cmbArea, &QComboBox::activated, this, &TFrmMain::cmbAreaClick);
  connect(clstArea, &QListWidget::itemChanged, this, [this] {
    if (programChecking_ == 0) clstAreaClickCheck();
  });
  connect(clstCtgr, &QListWidget::itemChanged, this, [this] {
    if (programChecking_ == 0) clstCtgrClickCheck();
  });
  // Every change of the selection, the program's own included, renews the idle estimate.
  estimateTimer_.setSingleShot(true);
  estimateTimer_.setInterval(150);
  connect(&estimateTimer_, &QTimer::timeout, this, &TFrmMain::ShowPauseEstimate);
  connect(clstArea, &QListWidget::itemChanged, this, &TFrmMain::SchedulePauseEstimate);
  connect(clstCtgr, &QListWidget::itemChanged, this, &TFrmMain::SchedulePauseEstimate);
  connect(cmbArea, &QComboBox::currentIndexChanged, this, &TFrmMain::SchedulePauseEstimate);
  connect(btnClear, &QPushButton::clicked, this, &TFrmMain::btnClearClick);
  connect(btnAction, &QPushButton::clicked, this, &TFrmMain::btnActionClick);
  connect(btnCancel, &QPushButton::clicked, this, &TFrmMain::btnCancelClick);
  connect(btnUpdateArea, &QPushButton::clicked, this, &TFrmMain::btnUpdateAreaClick);
  connect(btnUpdateArea2, &QPushButton::clicked, this, &TFrmMain::btnUpdateArea2Click);
}

void TFrmMain::SetStatus(const QString& text) {
  estimateShown_ = false;
  statusText_ = text;
  statusFolder_.clear();
  lblStatus->unsetCursor();
  PlaceStatus();
}

void TFrmMain::SetResultStatus(const QString& text, const QString& file) {
  SetStatus(text);
  statusFolder_ = QFileInfo(file).absolutePath();
  lblStatus->setCursor(Qt::PointingHandCursor);
  PlaceStatus();
}

// A click on a status line that names the run's file opens the folder that holds it.
bool TFrmMain::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lblStatus && event->type() == QEvent::MouseButtonRelease &&
      !statusFolder_.isEmpty()) {
    prompts_->OpenWithDefaultProgram(statusFolder_);
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void TFrmMain::SetImg01Hint(bool on) {
  img01HintOn_ = on;
  img01->setToolTip(on && dbReady ? kImg01Hint : QString());
}

// FormShow: the rest waits until the window is on screen, so its messages appear over it.
void TFrmMain::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (afterShowPosted_ || event->spontaneous()) return;
  afterShowPosted_ = true;
  QMetaObject::invokeMethod(this, &TFrmMain::OnAfterShow, Qt::QueuedConnection);
}

void TFrmMain::OnAfterShow() {
  if (!dbReady) {
    // The user's data folder that could not be made is why the database is missing: its reason
    // and path follow, so that the user need not look for them on a terminal.
    const QString detail = folderProblem.isEmpty() ? QString() : "\n\n" + folderProblem;
    prompts_->Information(
        this, QStringLiteral("設定エラー"),
        QStringLiteral("DBファイルの設定が正しくありません。\n管理者に確認してください。") +
            detail);
    emit applicationEndRequested();
    return;
  }
  // A database SQLite cannot use would fail everything that follows: the way out comes first.
  // Declined, the window starts as before, and each use of the database says what is wrong.
  Guarded([this] {
    if (OfferDatabaseRecovery(this, *prompts_, zlv::Store::DatabasePath(programFolder_),
                              installedDatabase) == DatabaseRecoveryOffer::kRecovered) {
      Adocn->Close();
    }
  });
  // An interrupted run is asked about before the settings are restored: restoring them may
  // empty the output history the run would go on with. Newer reference data is offered before
  // both, while no list has been filled from the old.
  Guarded([this] {
    OfferReferenceUpdate(
        this, *prompts_, programFolder_,
        zlv::InstalledDatabaseToCompare(zlv::ProcessFolderSearch(), programFolder_));
    switch (OfferResume()) {
      case ResumeOffer::kNone:
        LoadSettings();
        break;
      case ResumeOffer::kKept:
        LoadSettings(true);
        break;
      case ResumeOffer::kShown:
        break;
    }
  });
  ShowFirstStartGuide();
}

void TFrmMain::closeEvent(QCloseEvent* event) {
  Guarded([&] { FormCloseQuery(event); });
}

void TFrmMain::FormCloseQuery(QCloseEvent* event) {
  if (!btnCancel->isEnabled()) {
    SaveSettings();
    event->accept();
    return;
  }
  // During a run the window closes only after the worker has stopped (FinishRun).
  event->ignore();
  if (prompts_->Question(this, QStringLiteral("終了確認"),
                         QStringLiteral("取得処理の実行中ですが終了しますか？"), false)) {
    run_->RequestClose();
    // The handler itself, not a click: the run may have ended while the question was open, and
    // its end disabled the button, which ignores clicks then.
    btnCancelClick();
  }
}

}  // namespace Unizelvino
