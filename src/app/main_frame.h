#pragma once

#include <QMainWindow>
#include <QPointer>
#include <vector>

#include "app/frame_view.h"

class QLabel;
class QMdiArea;
class QMenu;
class QToolBar;

namespace lumora {

class CChildFrame;
class CLumoraApp;
class CProjectView;
class CViewBar;
struct MenuEntry;

// The two menu sets: while no project is open (128) and while one is (129).
enum class MenuSet { NoProject, Project };

// The main window: the MDI area with the child frames, the toolbars "Genernal"
// and "PhotoView", the status bar (the message pane, an empty pane, CAP, NUM,
// SCRL) and the docked project explorer. Every command of the menus, toolbars and
// keys comes here by its identifier (OnCommand) and is routed to the view of the
// active child frame, the open project or the shell; menus and toolbars show
// QueryCommand's answer, refreshed whenever the interface goes idle.
class CMainFrame : public QMainWindow {
  Q_OBJECT

 public:
  explicit CMainFrame(CLumoraApp& app);
  ~CMainFrame() override;

  QMdiArea* MdiArea() const { return m_pMdiArea; }
  CProjectView* ProjectView() const { return m_pProjectView; }
  CViewBar* ProjectBar() const { return m_pProjectBar; }
  QToolBar* GeneralBar() const { return m_pGeneralBar; }
  QToolBar* PhotoViewBar() const { return m_pPhotoViewBar; }

  // Puts a menu set on the menu bar; both sets live as long as the window.
  void UseMenu(MenuSet set);
  MenuSet CurrentMenu() const { return m_menuSet; }
  // The popups of the set on the menu bar now, left to right.
  const std::vector<QMenu*>& MenuPopups() const;

  // Runs a command, unless QueryCommand says it is disabled (which refuses, for
  // example, closing the project while a progress window keeps the interface
  // alive).
  void OnCommand(int id);
  CommandState QueryCommand(int id) const;
  // Enables and checks every menu item and toolbar button, and sets the title
  // (the project's name with a mark while it has unsaved changes).
  void UpdateCommandUi();

  CChildFrame* ActiveChild() const;
  std::vector<CChildFrame*> Children() const;
  // Adds a frame to the MDI area, shows and activates it and runs its initial update.
  void AddChild(CChildFrame* frame);
  void ActivateChild(CChildFrame* frame);

  // The command actions of menus, toolbars and keys that carry this identifier.
  std::vector<QAction*> ActionsOf(int id) const;
  // The status bar's message pane text when no prompt shows ("Ready").
  QLabel* IdlePane() const { return m_pIdlePane; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  // Clicks on the 3D view's own window activate its frame.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QAction* MakeAction(int id, const QString& text, QObject* parent);
  QMenu* BuildPopup(const MenuEntry& entry, QWidget* parent);
  std::vector<QMenu*> BuildMenuSet(const std::vector<MenuEntry>& entries);
  void BuildToolbars();
  void BuildStatusBar();
  void BuildAccelerators();
  void FillRecentFiles(QMenu* menu, QAction* marker);
  void FillWindowList(QMenu* menu, QAction* marker);
  void ShowExplorerMenu(const QPoint& globalPos);
  void UpdateLockKeys();
  void ArrangeIcons();
  bool HandleFrameCommand(int id);
  void ActivateCameraFrame();

  CLumoraApp& m_app;
  QMdiArea* m_pMdiArea = nullptr;
  CProjectView* m_pProjectView = nullptr;
  CViewBar* m_pProjectBar = nullptr;
  QToolBar* m_pGeneralBar = nullptr;
  QToolBar* m_pPhotoViewBar = nullptr;
  QLabel* m_pIdlePane = nullptr;
  QLabel* m_pLockPanes[3] = {nullptr, nullptr, nullptr};

  MenuSet m_menuSet = MenuSet::NoProject;
  std::vector<QMenu*> m_noProjectMenu;
  std::vector<QMenu*> m_projectMenu;
  std::vector<QPointer<QAction>> m_commandActions;
  bool m_updating = false;
};

}  // namespace lumora
