/*
 * Shows a progress window with a status label, a bar and a Cancel button laid out by hand, placed
 * at a remembered position or centred on its owner. Range and position are kept in m_state, and
 * each update is mirrored into the bar and, when the state reports it, the title. PumpMessages
 * runs pending events once with an application-wide filter that turns Escape into Cancel. Cancel
 * hides the window and hands activation back to the owner. On destruction the position is saved
 * when remembering is on, and a file-wide count tracks live dialogs.
 */
#include "app/progress_dialog.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStyle>
#include <algorithm>

#include "app/modal.h"
#include "app/profile.h"

namespace lumora {

namespace {

// Raised by the constructor and lowered by the destructor, so ActiveCount reports dialogs still
// alive.
int g_activeCount = 0;

constexpr int kMargin = 10;
constexpr int kTextWidth = 390;
constexpr int kTextLines = 4;
// Status text is cut to kMaxStatus - 1, i.e. 511 bytes.
constexpr int kMaxStatus = 512;

}  // namespace

ProgressDialog::ProgressDialog(QWidget* owner, const QString& caption, bool smooth,
                               bool rememberPosition)
    : QWidget(owner ? owner->window() : DialogParent(),
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_rememberPosition(rememberPosition),
      m_state(caption.toStdString()),
      m_owner(owner ? owner->window() : DialogParent()) {
  ++g_activeCount;
  setObjectName(QStringLiteral("ProgressDialog"));
  setWindowTitle(caption);
  // Lets the dialog appear without taking focus from the window doing the work.
  setAttribute(Qt::WA_ShowWithoutActivating);
  setCursor(Qt::BusyCursor);
  setAutoFillBackground(true);

  const QFont font = QApplication::font("QMessageBox");
  m_status = new QLabel(this);
  m_status->setObjectName(QStringLiteral("status"));
  m_status->setTextFormat(Qt::PlainText);
  m_status->setWordWrap(false);
  m_status->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  m_status->setFont(font);
  m_bar = new QProgressBar(this);
  m_bar->setObjectName(QStringLiteral("bar"));
  m_bar->setTextVisible(false);
  (void)smooth;  // the style draws one kind of bar
  m_cancel = new QPushButton(QStringLiteral(" Cancel "), this);
  m_cancel->setObjectName(QStringLiteral("cancel"));
  m_cancel->setFont(font);
  m_cancel->setFocusPolicy(Qt::NoFocus);
  connect(m_cancel, &QPushButton::clicked, this, &ProgressDialog::Cancel);
  // A default range of 0 to 100 in steps of 1 applies until the caller sets its own.
  SetRange(0, 100, 1);

  LayOut();
  Place();
  show();
}

ProgressDialog::~ProgressDialog() {
  --g_activeCount;
  // Covers destruction while this dialog's own processEvents call is still running.
  if (m_pumping) qApp->removeEventFilter(this);
  if (m_rememberPosition) {
    QSettings profile(kProfileOrganization, kProfileApplication);
    profile.setValue(QStringLiteral("Settings/X"), frameGeometry().x());
    profile.setValue(QStringLiteral("Settings/Y"), frameGeometry().y());
  }
}

int ProgressDialog::ActiveCount() { return g_activeCount; }

void ProgressDialog::LayOut() {
  const QFontMetrics metrics(m_status->font());
  const int edgeWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this) + 1;
  // The height of four lines, one per kTextLines, at the label's font.
  const int textHeight =
      metrics
          .boundingRect(QRect(0, 0, kTextWidth, 1000), Qt::AlignLeft, QStringLiteral("M\nM\nM\nM"))
          .height();
  m_status->setGeometry(kMargin, kMargin, kTextWidth, textHeight);
  const int buttonWidth =
      metrics.horizontalAdvance(m_cancel->text() + QStringLiteral("  ")) + 4 * edgeWidth;
  const int buttonHeight = metrics.height() + 3 * edgeWidth;
  const int rowTop = kMargin + textHeight + kMargin;
  // The button's right edge lines up with the label's, and the bar fills the space to its left,
  // inset vertically by one edge width.
  const int buttonLeft = kMargin + kTextWidth - buttonWidth;
  m_cancel->setGeometry(buttonLeft, rowTop, buttonWidth, buttonHeight);
  m_bar->setGeometry(kMargin, rowTop + edgeWidth, buttonLeft - kMargin - kMargin,
                     buttonHeight - 2 * edgeWidth);
  // Width is 10 + 390 + 10 = 410 pixels.
  setFixedSize(kMargin + kTextWidth + kMargin, rowTop + buttonHeight + kMargin);
}

void ProgressDialog::Place() {
  int x = -1, y = -1;
  if (m_rememberPosition) {
    QSettings profile(kProfileOrganization, kProfileApplication);
    x = profile.value(QStringLiteral("Settings/X"), -1).toInt();
    y = profile.value(QStringLiteral("Settings/Y"), -1).toInt();
  }
  QScreen* screen = m_owner ? m_owner->screen() : QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
  // Stored coordinates, or -1 when absent, are checked relative to the screen's top-left corner.
  if (m_rememberPosition &&
      RememberedPositionUsable(x - area.x(), y - area.y(), area.width(), area.height())) {
    move(x, y);
    return;
  }
  // Falls back to centring on the screen, or on 1024x768, when the owner is hidden or missing.
  const QRect around = m_owner && m_owner->isVisible() ? m_owner->frameGeometry() : area;
  move(around.center() - QPoint(width() / 2, height() / 2));
}

void ProgressDialog::SetStatus(const std::string& text) {
  std::string shown = text.substr(0, kMaxStatus - 1);
  m_status->setText(QString::fromLocal8Bit(shown.c_str()));
}

void ProgressDialog::SetRange(int lower, int upper, int step) {
  m_state.SetRange(lower, upper, step);
  // An upper bound not above the lower one collapses the bar's range, e.g. SetRange(5, 3, 1) gives
  // the bar 5 to 5.
  m_bar->setRange(lower, upper > lower ? upper : lower);
}

int ProgressDialog::SetPos(int position) {
  // A dialog hidden by Cancel stays hidden; any other hidden dialog reappears on the next update.
  if (!isVisible() && !m_cancelled) show();
  const int previous = m_state.SetPos(position);
  if (m_state.TitleChanged()) setWindowTitle(QString::fromStdString(m_state.Title()));
  // Out-of-range positions are pinned, e.g. 150 with range 0 to 100 shows 100.
  m_bar->setValue(std::clamp(position, m_bar->minimum(), m_bar->maximum()));
  return previous;
}

void ProgressDialog::PumpMessages(bool allowEscape) {
  // Guards against re-entry from events processed inside processEvents.
  if (m_cancelled || m_pumping) return;
  m_pumping = true;
  m_escapeAllowed = allowEscape;
  // Escape counts only while the operation lets the interface run: the filter
  // sees every event dispatched during this call and no other.
  qApp->installEventFilter(this);
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  qApp->removeEventFilter(this);
  m_pumping = false;
}

bool ProgressDialog::eventFilter(QObject* watched, QEvent* event) {
  if (m_pumping && m_escapeAllowed && !m_cancelled && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    Cancel();
    // Consumes the Escape so no other widget receives it.
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void ProgressDialog::Cancel() {
  // Set before hiding, so SetPos will not show the window again and PumpMessages returns at once.
  m_cancelled = true;
  hide();
  if (m_owner) {
    m_owner->raise();
    m_owner->activateWindow();
  }
}

}  // namespace lumora
