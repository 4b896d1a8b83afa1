/*
 * Shows the project as a QTreeWidget that is rebuilt on each update from the explorer tree of the
 * attached document. Every item stores the index of its record, so selection and double-clicks map
 * back to records. Double-click actions and right-clicks are passed on as signals, and CViewBar
 * docks the view.
 */
#include "app/project_view.h"

#include <QHeaderView>
#include <functional>

#include "project/project_document.h"

namespace lumora {

namespace {
// Item data role holding the index of the item's record in m_tree.records.
constexpr int kRecordRole = Qt::UserRole + 1;
}

CProjectView::CProjectView(QWidget* parent) : QTreeWidget(parent) {
  setObjectName(QStringLiteral("ProjectView"));
  setHeaderHidden(true);
  setRootIsDecorated(true);
  setItemsExpandable(true);
  setExpandsOnDoubleClick(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QTreeWidget::itemDoubleClicked, this,
          [this](QTreeWidgetItem* item) { OnItemDoubleClicked(item); });
  connect(this, &QTreeWidget::itemSelectionChanged, this, [this] { OnSelectionChanged(); });
  connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    // Right-clicks with no document attached emit nothing; the point is mapped from viewport to
    // screen coordinates.
    if (m_pDocument) emit ContextMenuRequested(viewport()->mapToGlobal(pos));
  });
  OnUpdate();
}

void CProjectView::Attach(CLumoraDoc* doc) {
  m_pDocument = doc;
  OnUpdate();
}

void CProjectView::OnUpdate() {
  // Everything is built again: selection and expansion are not kept.
  m_selected = -1;
  clear();
  m_tree = BuildExplorerTree(m_pDocument);
  // Held in a std::function so that the lambda can call itself for each child; items are added
  // depth first, in the order of the nodes.
  std::function<void(const ExplorerNode&, QTreeWidgetItem*)> add = [&](const ExplorerNode& node,
                                                                       QTreeWidgetItem* parent) {
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
    item->setText(0, QString::fromLocal8Bit(node.text.c_str()));
    item->setData(0, kRecordRole, node.record);
    for (const ExplorerNode& child : node.children) add(child, item);
    item->setExpanded(node.expanded);
  };
  for (const ExplorerNode& root : m_tree.roots) add(root, nullptr);
  emit Updated();
}

const ExplorerItem* CProjectView::SelectedRecord() const {
  // Null for no selection (-1) and for an index the current records do not reach; the pointer
  // stays valid until the next OnUpdate replaces m_tree.
  if (m_selected < 0 || m_selected >= static_cast<int>(m_tree.records.size())) return nullptr;
  return &m_tree.records[m_selected];
}

QTreeWidgetItem* CProjectView::ItemOfRecord(const ExplorerItem& record) const {
  // Walks every item depth first and returns the first whose record equals the given one by value;
  // the const_cast is there because the iterator takes a non-const tree.
  for (QTreeWidgetItemIterator it(const_cast<CProjectView*>(this)); *it; ++it) {
    const int r = (*it)->data(0, kRecordRole).toInt();
    if (r >= 0 && r < static_cast<int>(m_tree.records.size()) && m_tree.records[r] == record)
      return *it;
  }
  return nullptr;
}

void CProjectView::OnSelectionChanged() {
  const QList<QTreeWidgetItem*> items = selectedItems();
  m_selected = items.isEmpty() ? -1 : items.front()->data(0, kRecordRole).toInt();
}

void CProjectView::OnItemDoubleClicked(QTreeWidgetItem* item) {
  if (item) {
    // Selecting the clicked item first makes SelectedRecord describe it even when the double-click
    // did not change the selection.
    setCurrentItem(item);
    OnSelectionChanged();
  }
  const ExplorerItem* record = SelectedRecord();
  switch (DoubleClickAction(m_pDocument != nullptr, record)) {
    case ExplorerAction::OpenImageView:
      emit OpenImageRequested(record->index);
      break;
    case ExplorerAction::ShowCameraView:
      emit CameraViewRequested();
      break;
    case ExplorerAction::None:
      break;
  }
}

CViewBar::CViewBar(CProjectView* view, QWidget* parent)
    : QDockWidget(QStringLiteral("Project Explorer"), parent), m_pView(view) {
  setObjectName(QStringLiteral("ProjectBar"));
  setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
  setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
              QDockWidget::DockWidgetFloatable);
  setWidget(view);
}

}  // namespace lumora
