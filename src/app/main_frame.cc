/*
 * Provides the main window: an MDI area of child frames, two toolbars, a status bar with lock-key
 * panes, and a dock holding the project explorer. Menu items, toolbar buttons and accelerators are
 * QActions tagged with a command id. MakeAction records them in m_commandActions and routes their
 * triggers through OnCommand. OnCommand checks QueryCommand again and then sends the id to the
 * active view, to the frame's own handlers, or to the application. UpdateCommandUi queries the
 * state of every recorded action whenever the event loop goes idle, after each command, and when
 * the active frame changes. The menu sets with and without a project are built once and swapped by
 * UseMenu, while recent-file and window-list entries are rebuilt each time their menu is about to
 * show.
 */
#include "app/main_frame.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QWindow>

#include "app/camera_frame.h"
#include "app/child_frame.h"
#include "app/commands.h"
#include "app/help_dialogs.h"
#include "app/icons.h"
#include "app/lock_keys.h"
#include "app/lumora_app.h"
#include "app/menus.h"
#include "app/modal.h"
#include "app/project_view.h"
#include "app/recent_files.h"
#include "project/explorer_tree.h"
#include "project/project_document.h"
#include "scene/primitives.h"

namespace lumora {

namespace {

// Holds the command id on every command action. CommandOf reads it back.
const char kCommandId[] = "commandId";
// Tags the recent-file entries, so the next fill can find and remove them.
const char kRecentEntry[] = "recentEntry";
// Tags the window-list entries, including their separator, in the same way.
const char kWindowEntry[] = "windowEntry";

// Commands whose menu items and buttons show a check mark.
bool IsCheckable(int id) {
  switch (id) {
    case cmd::kViewToolbar:
    case cmd::kViewStatusBar:
    case cmd::kViewProjectBar:
    case cmd::kSelectTool:
    case cmd::kSplineTool:
    case cmd::kClosedSpline:
    case cmd::kShowCameras:
    case cmd::kShowAxis:
    case cmd::kWireframe:
    case cmd::kIsometric:
      return true;
    default:
      return false;
  }
}

int CommandOf(const QAction* action) {
  // Actions without the property give 0.
  const QVariant id = action->property(kCommandId);
  return id.isValid() ? id.toInt() : 0;
}

}  // namespace

CMainFrame::CMainFrame(CLumoraApp& app) : m_app(app) {
  setObjectName(QStringLiteral("MainFrame"));
  setWindowTitle(QStringLiteral("Lumora"));
  m_pMdiArea = new QMdiArea(this);
  m_pMdiArea->setObjectName(QStringLiteral("MdiArea"));
  m_pMdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  m_pMdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setCentralWidget(m_pMdiArea);

  // In the order of creation: toolbars, status bar, explorer bar.
  BuildToolbars();
  BuildStatusBar();
  // Built before the dock and the menus, because the signal connections below and the Remove Image
  // state both read it.
  m_pProjectView = new CProjectView;
  m_pProjectBar = new CViewBar(m_pProjectView, this);
  addDockWidget(Qt::LeftDockWidgetArea, m_pProjectBar);
  // The dock starts 200 pixels wide.
  resizeDocks({m_pProjectBar}, {200}, Qt::Horizontal);
  setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowTabbedDocks);

  connect(m_pProjectView, &CProjectView::OpenImageRequested, this,
          [this](int index) { m_app.OpenImageView(index); });
  connect(m_pProjectView, &CProjectView::CameraViewRequested, this,
          [this] { m_app.ShowCameraView(); });
  connect(m_pProjectView, &CProjectView::ContextMenuRequested, this, &CMainFrame::ShowExplorerMenu);
  connect(m_pProjectView, &CProjectView::Updated, this, &CMainFrame::UpdateCommandUi);
  connect(m_pMdiArea, &QMdiArea::subWindowActivated, this, &CMainFrame::UpdateCommandUi);
  // The 3D view draws on a window of its own, whose clicks and focus the MDI area
  // never sees: when that window is clicked or takes the focus, its frame becomes
  // the active one.
  connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* window) {
    if (window && !window->inherits("QWidgetWindow")) ActivateCameraFrame();
  });
  // An application-wide filter sees clicks on windows that belong to no widget (see eventFilter).
  qApp->installEventFilter(this);

  // Both menu sets are built here once. UseMenu only swaps which one the menu bar shows.
  m_noProjectMenu = BuildMenuSet(NoProjectMenu());
  m_projectMenu = BuildMenuSet(ProjectMenu());
  BuildAccelerators();
  UseMenu(MenuSet::NoProject);

  // Menus and buttons follow the state whenever the interface goes idle.
  connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
          &CMainFrame::UpdateCommandUi);
  auto* lockTimer = new QTimer(this);
  connect(lockTimer, &QTimer::timeout, this, &CMainFrame::UpdateLockKeys);
  // The lock keys are polled every 500 ms, and the call below fills the panes before the first
  // tick.
  lockTimer->start(500);
  UpdateLockKeys();
  resize(1024, 768);
}

CMainFrame::~CMainFrame() = default;

// ---------------------------------------------------------------- building

QAction* CMainFrame::MakeAction(int id, const QString& text, QObject* parent) {
  auto* action = new QAction(text, parent);
  action->setProperty(kCommandId, id);
  if (const CommandInfo* info = FindCommand(id)) action->setStatusTip(info->prompt);
  action->setCheckable(IsCheckable(id));
  // A trigger goes through OnCommand, so a disabled command is refused even when its action fires.
  connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
  // The list holds QPointers, so actions deleted with their menus become null and are skipped
  // later.
  m_commandActions.emplace_back(action);
  return action;
}

QMenu* CMainFrame::BuildPopup(const MenuEntry& entry, QWidget* parent) {
  auto* menu = new QMenu(QString::fromLatin1(entry.caption), parent);
  menu->setToolTipsVisible(false);
  // This collects placeholder separators, each paired with true for the recent-file list or false
  // for the window list.
  std::vector<std::pair<QAction*, bool>> markers;  // (marker, recent files or windows)
  for (const MenuEntry& child : entry.children) {
    switch (child.kind) {
      case MenuEntry::Kind::Command:
        menu->addAction(MakeAction(child.id, QString::fromLatin1(CaptionOf(child).c_str()), menu));
        break;
      case MenuEntry::Kind::Separator:
        menu->addSeparator();
        break;
      case MenuEntry::Kind::Popup:
        menu->addMenu(BuildPopup(child, menu));
        break;
      case MenuEntry::Kind::Primitives:
        // Row r gets the command id kFirstPrimitiveCommand + r, for r from 0 to kPrimitiveCount -
        // 1.
        for (int row = 0; row < kPrimitiveCount; ++row)
          menu->addAction(MakeAction(kFirstPrimitiveCommand + row,
                                     QString::fromLatin1(PrimitiveTable[row].caption), menu));
        break;
      case MenuEntry::Kind::RecentFiles:
      case MenuEntry::Kind::WindowList: {
        // A hidden separator marks the place; the entries go before it when the
        // menu is about to show.
        QAction* marker = menu->addSeparator();
        marker->setVisible(false);
        markers.emplace_back(marker, child.kind == MenuEntry::Kind::RecentFiles);
        break;
      }
    }
  }
  // The markers are captured by value. On each show, the dynamic entries are rebuilt and then
  // every state is refreshed.
  connect(menu, &QMenu::aboutToShow, this, [this, menu, markers] {
    for (auto [marker, recent] : markers) {
      if (recent)
        FillRecentFiles(menu, marker);
      else
        FillWindowList(menu, marker);
    }
    UpdateCommandUi();
  });
  return menu;
}

std::vector<QMenu*> CMainFrame::BuildMenuSet(const std::vector<MenuEntry>& entries) {
  std::vector<QMenu*> popups;
  for (const MenuEntry& entry : entries) popups.push_back(BuildPopup(entry, this));
  return popups;
}

void CMainFrame::BuildToolbars() {
  auto build = [this](const ToolbarDef& def, const char* name) {
    auto* bar = new QToolBar(QString::fromLatin1(def.title), this);
    bar->setObjectName(QString::fromLatin1(name));
    bar->setIconSize(QSize(16, 15));
    bar->setMovable(true);
    bar->setFloatable(true);
    bar->setAllowedAreas(Qt::AllToolBarAreas);
    for (int id : def.buttons) {
      // An id of 0 in a button list marks a separator.
      if (id == 0) {
        bar->addSeparator();
        continue;
      }
      // Each button id must be in the command table, since info is used without a check.
      const CommandInfo* info = FindCommand(id);
      QAction* action = MakeAction(id, QString::fromLatin1(info->tooltip), bar);
      action->setIcon(CommandIcon(info->icon));
      action->setToolTip(QString::fromLatin1(info->tooltip));
      bar->addAction(action);
    }
    addToolBar(Qt::TopToolBarArea, bar);
    return bar;
  };
  m_pGeneralBar = build(GeneralToolbar(), "GeneralBar");
  m_pPhotoViewBar = build(PhotoViewToolbar(), "PhotoViewBar");
}

void CMainFrame::BuildStatusBar() {
  QStatusBar* bar = statusBar();
  bar->setObjectName(QStringLiteral("StatusBar"));
  // Prompts show over the message pane; when none shows, it says "Ready".
  m_pIdlePane = new QLabel(QStringLiteral("Ready"));
  m_pIdlePane->setObjectName(QStringLiteral("IdlePane"));
  bar->addWidget(m_pIdlePane, 1);
  auto* empty = new QLabel;
  empty->setObjectName(QStringLiteral("EmptyPane"));
  empty->setMinimumWidth(120);
  bar->addPermanentWidget(empty);
  const char* names[3] = {"CAP", "NUM", "SCRL"};
  for (int i = 0; i < 3; ++i) {
    m_pLockPanes[i] = new QLabel;
    m_pLockPanes[i]->setObjectName(QString::fromLatin1(names[i]));
    m_pLockPanes[i]->setAlignment(Qt::AlignCenter);
    m_pLockPanes[i]->setMinimumWidth(
        m_pLockPanes[i]->fontMetrics().horizontalAdvance(QString::fromLatin1(names[i])) + 12);
    bar->addPermanentWidget(m_pLockPanes[i]);
  }
}

void CMainFrame::BuildAccelerators() {
  // The keys of the command table work in either menu set and whichever window of
  // the program has the focus: the 3D view's own window and the progress window
  // too (a modal dialog still keeps them to itself).
  for (const CommandInfo& info : CommandTable()) {
    // Commands without a shortcut get no accelerator action.
    if (!*info.shortcut) continue;
    // The action is owned by the frame and added to it, not to a menu, so the key works whichever
    // menu set is showing.
    QAction* key = MakeAction(info.id, QString::fromLatin1(info.tooltip), this);
    key->setShortcut(QKeySequence(QString::fromLatin1(info.shortcut)));
    key->setShortcutContext(Qt::ApplicationShortcut);
    addAction(key);
  }
}

void CMainFrame::UseMenu(MenuSet set) {
  m_menuSet = set;
  QMenuBar* bar = menuBar();
  // clear only removes the menus from the bar. They remain children of this frame, so the set not
  // shown survives.
  bar->clear();
  for (QMenu* popup : MenuPopups()) bar->addMenu(popup);
  UpdateCommandUi();
}

const std::vector<QMenu*>& CMainFrame::MenuPopups() const {
  return m_menuSet == MenuSet::Project ? m_projectMenu : m_noProjectMenu;
}

void CMainFrame::FillRecentFiles(QMenu* menu, QAction* marker) {
  // The entries from the previous fill are removed and deleted later, because a triggered action
  // may still be in use.
  for (QAction* old : menu->actions())
    if (old->property(kRecentEntry).toBool()) {
      menu->removeAction(old);
      old->deleteLater();
    }
  const RecentFileList& recent = m_app.RecentFiles();
  auto add = [&](int id, const QString& text) {
    auto* action = new QAction(text, menu);
    action->setProperty(kRecentEntry, true);
    action->setProperty(kCommandId, id);
    action->setStatusTip(QStringLiteral("Open this project"));
    connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
    menu->insertAction(marker, action);
    return action;
  };
  // An empty list shows one disabled "Recent File" item.
  if (recent.Entries().empty()) {
    add(cmd::kRecentFileFirst, QStringLiteral("Recent File"))->setEnabled(false);
    return;
  }
  for (int i = 0; i < static_cast<int>(recent.Entries().size()); ++i)
    add(cmd::kRecentFileFirst + i, QString::fromLocal8Bit(recent.MenuCaption(i).c_str()))
        ->setEnabled(QueryCommand(cmd::kRecentFileFirst + i).enabled);
}

void CMainFrame::FillWindowList(QMenu* menu, QAction* marker) {
  for (QAction* old : menu->actions())
    if (old->property(kWindowEntry).toBool()) {
      menu->removeAction(old);
      old->deleteLater();
    }
  const std::vector<CChildFrame*> children = Children();
  // The separator is added only when there are frames to list below it.
  if (!children.empty()) {
    QAction* separator = new QAction(menu);
    separator->setSeparator(true);
    separator->setProperty(kWindowEntry, true);
    menu->insertAction(marker, separator);
  }
  CChildFrame* active = ActiveChild();
  for (size_t i = 0; i < children.size(); ++i) {
    CChildFrame* frame = children[i];
    // Entries are numbered from 1 with an ampersand, so that "&1 Photo" makes the 1 key a
    // mnemonic.
    auto* action = new QAction(QStringLiteral("&%1 %2").arg(i + 1).arg(frame->windowTitle()), menu);
    action->setProperty(kWindowEntry, true);
    action->setCheckable(true);
    action->setChecked(frame == active);
    connect(action, &QAction::triggered, this,
            [this, frame = QPointer<CChildFrame>(frame)] { ActivateChild(frame); });
    menu->insertAction(marker, action);
  }
}

void CMainFrame::ShowExplorerMenu(const QPoint& globalPos) {
  // The context menu is built anew on each call and lives on the stack. Its states are queried
  // once, and its actions are not added to m_commandActions.
  const MenuEntry& def = ProjectViewMenu();
  QMenu menu(QString::fromLatin1(def.caption), this);
  std::vector<QAction*> actions;
  for (const MenuEntry& child : def.children) {
    auto* action = new QAction(QString::fromLatin1(CaptionOf(child).c_str()), &menu);
    const int id = child.id;
    action->setProperty(kCommandId, id);
    action->setEnabled(QueryCommand(id).enabled);
    connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
    menu.addAction(action);
  }
  RunPopupMenu(menu, globalPos);
}

// ---------------------------------------------------------------- commands

CommandState CMainFrame::QueryCommand(int id) const {
  // While a progress window is up, commands that RefusedWhileBusy names are disabled before any
  // other check.
  if (m_app.IsBusy() && RefusedWhileBusy(id)) return {false, false};
  switch (TargetOf(id)) {
    case CommandTarget::ActiveView: {
      CChildFrame* child = ActiveChild();
      // A view command is enabled only when there is an active frame and its view handles the id.
      if (!child || !child->View()->Handles(id)) return {false, false};
      return child->View()->QueryCommand(id);
    }
    case CommandTarget::Document:
      return {m_app.Document() != nullptr, false};
    case CommandTarget::Application:
      break;
  }
  switch (id) {
    case cmd::kCloseWindow:
      return {ActiveChild() != nullptr, false};
    case cmd::kViewToolbar:
      return {true, m_pGeneralBar->isVisible()};
    case cmd::kViewStatusBar:
      return {true, statusBar()->isVisible()};
    case cmd::kViewProjectBar:
      return {true, m_pProjectBar->isVisible()};
    case cmd::kCascade:
    case cmd::kTile:
    case cmd::kArrangeIcons:
      return {!Children().empty(), false};
    case cmd::kRemoveImage:
      // A negative result from ImageToRemove means the selected record is not a removable image.
      return {m_app.Document() && ImageToRemove(m_pProjectView->SelectedRecord()) >= 0, false};
    default:
      // Commands the frame does not own are decided by the application.
      return m_app.QueryCommand(id);
  }
}

void CMainFrame::OnCommand(int id) {
  // The check is repeated here because an accelerator or a stale button can fire after the state
  // has changed.
  if (!QueryCommand(id).enabled) return;
  if (TargetOf(id) == CommandTarget::ActiveView) {
    if (CChildFrame* child = ActiveChild()) child->View()->OnCommand(id);
  } else if (!HandleFrameCommand(id)) {
    m_app.OnCommand(id);
  }
  UpdateCommandUi();
}

bool CMainFrame::HandleFrameCommand(int id) {
  switch (id) {
    case cmd::kCloseWindow:
      if (CChildFrame* child = ActiveChild()) child->close();
      return true;
    case cmd::kViewToolbar:
      m_pGeneralBar->setVisible(!m_pGeneralBar->isVisible());
      return true;
    case cmd::kViewStatusBar:
      statusBar()->setVisible(!statusBar()->isVisible());
      return true;
    case cmd::kViewProjectBar:
      m_pProjectBar->setVisible(!m_pProjectBar->isVisible());
      return true;
    case cmd::kCascade:
      m_pMdiArea->cascadeSubWindows();
      return true;
    case cmd::kTile:
      m_pMdiArea->tileSubWindows();
      return true;
    case cmd::kArrangeIcons:
      ArrangeIcons();
      return true;
    case cmd::kAbout: {
      AboutDlg dialog(this);
      RunModal(dialog);
      return true;
    }
    case cmd::kHelpKeys: {
      KeyMappingDlg dialog(this);
      RunModal(dialog);
      return true;
    }
    case cmd::kRemoveImage: {
      const int index = ImageToRemove(m_pProjectView->SelectedRecord());
      if (CLumoraDoc* doc = m_app.Document(); doc && index >= 0) doc->RemoveImage(index);
      return true;
    }
    case cmd::kExit:
      close();
      return true;
    default:
      return false;
  }
}

void CMainFrame::UpdateCommandUi() {
  // This guard stops a nested call, made while states are being set, from starting the loop over
  // again.
  if (m_updating) return;
  m_updating = true;
  for (const QPointer<QAction>& action : m_commandActions) {
    if (!action) continue;
    const CommandState state = QueryCommand(CommandOf(action));
    action->setEnabled(state.enabled);
    if (action->isCheckable()) action->setChecked(state.checked);
  }
  CLumoraDoc* doc = m_app.Document();
  if (doc) {
    // The "[*]" placeholder is where Qt shows the modified mark once setWindowModified is true.
    setWindowTitle(QString::fromLocal8Bit(doc->GetTitle().c_str()) +
                   QStringLiteral("[*] - Lumora"));
    setWindowModified(doc->IsModified());
  } else {
    setWindowModified(false);
    setWindowTitle(QStringLiteral("Lumora"));
  }
  m_updating = false;
}

std::vector<QAction*> CMainFrame::ActionsOf(int id) const {
  std::vector<QAction*> actions;
  for (const QPointer<QAction>& action : m_commandActions)
    if (action && CommandOf(action) == id) actions.push_back(action);
  return actions;
}

// ---------------------------------------------------------------- children

CChildFrame* CMainFrame::ActiveChild() const {
  return qobject_cast<CChildFrame*>(m_pMdiArea->currentSubWindow());
}

std::vector<CChildFrame*> CMainFrame::Children() const {
  std::vector<CChildFrame*> children;
  for (QMdiSubWindow* window : m_pMdiArea->subWindowList())
    if (auto* frame = qobject_cast<CChildFrame*>(window); frame && !frame->isHidden())
      children.push_back(frame);
  return children;
}

void CMainFrame::AddChild(CChildFrame* frame) {
  m_pMdiArea->addSubWindow(frame);
  // The frame is shown before InitialUpdate runs and before it is activated.
  frame->show();
  frame->InitialUpdate();
  ActivateChild(frame);
}

void CMainFrame::ActivateChild(CChildFrame* frame) {
  if (!frame) return;
  // A minimised frame is restored first, so that activation brings it into view.
  if (frame->isMinimized()) frame->showNormal();
  m_pMdiArea->setActiveSubWindow(frame);
  frame->raise();
  UpdateCommandUi();
}

void CMainFrame::ActivateCameraFrame() {
  for (CChildFrame* frame : Children())
    if (dynamic_cast<CameraFrameView*>(frame->View()) && frame != ActiveChild()) {
      m_pMdiArea->setActiveSubWindow(frame);
      UpdateCommandUi();
    }
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
  // The only windows of the program that are not widgets' are the 3D view's.
  if (event->type() == QEvent::MouseButtonPress && watched->isWindowType() &&
      !watched->inherits("QWidgetWindow"))
    ActivateCameraFrame();
  return QMainWindow::eventFilter(watched, event);
}

void CMainFrame::ArrangeIcons() {
  // Minimised frames in a row along the bottom of the area.
  int x = 0;
  const int bottom = m_pMdiArea->viewport()->height();
  for (CChildFrame* frame : Children()) {
    if (!frame->isMinimized()) continue;
    frame->move(x, bottom - frame->height());
    x += frame->width();
  }
}

// ---------------------------------------------------------------- state

void CMainFrame::UpdateLockKeys() {
  // Polling is skipped while the status bar is hidden.
  if (!statusBar()->isVisible()) return;
  const LockKeys keys = QueryLockKeys();
  const bool on[3] = {keys.caps, keys.num, keys.scroll};
  const char* names[3] = {"CAP", "NUM", "SCRL"};
  for (int i = 0; i < 3; ++i)
    m_pLockPanes[i]->setText(keys.known && on[i] ? QString::fromLatin1(names[i]) : QString());
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  // While a progress window keeps the interface alive the operation still runs;
  // and a project with unsaved changes goes only after the user's answer.
  if (m_app.IsBusy() || !m_app.CloseProject()) {
    event->ignore();
    return;
  }
  event->accept();
}

}  // namespace lumora
