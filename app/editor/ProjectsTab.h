#pragma once

#include "QtItemLists.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace quarnel::editor {

class RecordProjects;

// The "&Projects" tab of the editing window: every project (lstTotProject),
// the projects of the abstract on screen (lstExistProject), the buttons that
// move one across (cmdMove, cmdRemove) and Apply (Command1), which run the
// record's projects `projects` gives (the window makes them once the layout
// is loaded).
class ProjectsTab : public QWidget {
    Q_OBJECT
public:
    ProjectsTab(std::function<RecordProjects&()> projects, QWidget* parent);

    ItemList& allProjects() { return *allProjects_; }
    ItemList& abstractProjects() { return *abstractProjects_; }

private:
    std::function<RecordProjects&()> projects_;
    std::unique_ptr<ListWidgetItems> allProjects_, abstractProjects_;
};

} // namespace quarnel::editor
