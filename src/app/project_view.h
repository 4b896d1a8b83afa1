#pragma once

#include <QDockWidget>
#include <QTreeWidget>

#include "project/document_view.h"
#include "project/explorer_tree.h"

namespace lumora {

class CLumoraDoc;

// The project explorer: a tree of the open project's images and an entry for the
// camera view, rebuilt from scratch after every change (project/explorer_tree.h
// holds the rules). Double-clicking and the context menu are handed to the main
// frame through signals.
class CProjectView : public QTreeWidget, public ExplorerView {
  Q_OBJECT

 public:
  explicit CProjectView(QWidget* parent = nullptr);

  // The shell attaches the open project: the document is set, then the tree
  // updates. Null detaches.
  void Attach(CLumoraDoc* doc);
  CLumoraDoc* GetDocument() const { return m_pDocument; }

  // ExplorerView
  void OnUpdate() override;
  void DetachDocument() override { m_pDocument = nullptr; }

  // The record of the selected entry, or null.
  const ExplorerItem* SelectedRecord() const;
  // The item showing a record, for tests and keyboard users; null when none does.
  QTreeWidgetItem* ItemOfRecord(const ExplorerItem& record) const;

 signals:
  void OpenImageRequested(int index);
  void CameraViewRequested();
  // A right-click while a project is attached, at this screen point.
  void ContextMenuRequested(const QPoint& globalPos);
  // The tree was rebuilt.
  void Updated();

 private:
  void OnItemDoubleClicked(QTreeWidgetItem* item);
  void OnSelectionChanged();

  CLumoraDoc* m_pDocument = nullptr;
  ExplorerTree m_tree;
  int m_selected = -1;  // record of the selected item
};

// The docking bar that holds the explorer, titled "Project Explorer": docks on
// the left or the right side, 200 pixels wide.
class CViewBar : public QDockWidget {
  Q_OBJECT

 public:
  CViewBar(CProjectView* view, QWidget* parent);
  CProjectView* View() const { return m_pView; }

 private:
  CProjectView* m_pView;
};

}  // namespace lumora
